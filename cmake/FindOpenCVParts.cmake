# Finds the parts of OpenCV that Debian's split development packages install
# (libopencv-core-dev, -imgproc-dev, ...): these come without OpenCV's own CMake
# configuration, which only the full libopencv-dev set carries.
#
#   find_package(OpenCVParts REQUIRED COMPONENTS core imgproc ...)
#
# gives one imported target OpenCV::<part> for each component.
find_path(OpenCVParts_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)

set(_opencv_missing)
foreach(_part IN LISTS OpenCVParts_FIND_COMPONENTS)
    find_library(OpenCVParts_${_part}_LIBRARY NAMES opencv_${_part})
    if(OpenCVParts_${_part}_LIBRARY AND OpenCVParts_INCLUDE_DIR)
        set(OpenCVParts_${_part}_FOUND TRUE)
        if(NOT TARGET OpenCV::${_part})
            add_library(OpenCV::${_part} UNKNOWN IMPORTED)
            set_target_properties(OpenCV::${_part} PROPERTIES
                IMPORTED_LOCATION "${OpenCVParts_${_part}_LIBRARY}"
                INTERFACE_INCLUDE_DIRECTORIES "${OpenCVParts_INCLUDE_DIR}")
        endif()
    else()
        list(APPEND _opencv_missing opencv_${_part})
    endif()
endforeach()

list(JOIN _opencv_missing " " _opencv_missing_text)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVParts
    REQUIRED_VARS OpenCVParts_INCLUDE_DIR
    HANDLE_COMPONENTS
    REASON_FAILURE_MESSAGE "missing ${_opencv_missing_text}, which scripts/install-deps.sh installs")
