#include "ControlBounds.h"

#include <QWidget>

QRect controlBounds(const QWidget *container)
{
    QRect bounds;
    for (const QWidget *child :
         container->findChildren<const QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child of a window not yet shown counts as hidden until that showing; only one
        // hidden by a call of its own stays hidden then.
        const bool hiddenOnPurpose =
            child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (child->isWindow() || hiddenOnPurpose)
            continue;
        bounds |= child->geometry();
    }
    return bounds;
}
