/*
 * Turns the raw bytes of a CSV file into UTF-8 lines and splits these into fields. A caller can
 * bound the size with maxFileBytes from the first bytes, convert with toUtf8, walk the result with
 * Lines and hand each line to fields. Lines and fields compare single bytes, which works in UTF-8
 * because no byte of a multi-byte character equals an ASCII one. Lines knows nothing of quotes, so
 * a quoted field cannot run over a line end.
 */
#include "CsvText.h"

#include <QString>
#include <QtEndian>

namespace CsvText {

namespace {

enum class Encoding { Utf8, Utf8WithMark, Utf16LE, Utf16BE };

constexpr QByteArrayView kUtf8Mark = "\xEF\xBB\xBF";
constexpr QByteArrayView kUtf16LEMark = "\xFF\xFE";
constexpr QByteArrayView kUtf16BEMark = "\xFE\xFF";

Encoding encodingOf(QByteArrayView start)
{
    if (start.startsWith(kUtf8Mark))
        return Encoding::Utf8WithMark;
    if (start.startsWith(kUtf16LEMark))
        return Encoding::Utf16LE;
    if (start.startsWith(kUtf16BEMark))
        return Encoding::Utf16BE;
    return Encoding::Utf8;
}

QByteArray utf16ToUtf8(QByteArrayView units, Encoding encoding)
{
    // Expects an even number of bytes, which toUtf8 checks beforehand. The conversion fills the
    // whole string, so it can start uninitialized.
    QString text(units.size() / 2, Qt::Uninitialized);
    if (encoding == Encoding::Utf16LE)
        qFromLittleEndian<char16_t>(units.data(), text.size(), text.data());
    else
        qFromBigEndian<char16_t>(units.data(), text.size(), text.data());
    return text.toUtf8();
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

qint64 maxFileBytes(QByteArrayView start, qint64 textBytes)
{
    switch (encodingOf(start)) {
    case Encoding::Utf8:
        return textBytes;
    case Encoding::Utf8WithMark:
        return kUtf8Mark.size() + textBytes;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        // For a `textBytes` of 1000 this allows 2002 bytes: the mark and two bytes per character.
        return kUtf16LEMark.size() + 2 * textBytes;
    }
    return textBytes;
}

Result<QByteArray> toUtf8(const QByteArray &file)
{
    const Encoding encoding = encodingOf(file);
    switch (encoding) {
    case Encoding::Utf8:
        return file;
    case Encoding::Utf8WithMark:
        return file.sliced(kUtf8Mark.size());
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        break;
    }
    const QByteArrayView units = QByteArrayView(file).sliced(kUtf16LEMark.size());
    if (units.size() % 2 != 0)
        return Failure{QStringLiteral("Die Datei ist als UTF-16 gekennzeichnet, endet aber "
                                      "mitten in einem Zeichen; sie ist unvollständig.")};
    return utf16ToUtf8(units, encoding);
}

// `line` points into the text given to the constructor, which must outlive it. "a\n" gives one
// line, while "a\n\nb" gives "a", an empty line and "b".
bool Lines::next(QByteArrayView &line)
{
    const qsizetype size = m_text.size();
    if (m_next >= size)
        return false;
    qsizetype end = m_next;
    while (end < size && m_text[end] != '\n' && m_text[end] != '\r')
        ++end;
    line = m_text.sliced(m_next, end - m_next);
    // After a last line without an end this lies one past the size, hence the >= test above.
    m_next = end + 1;
    // CRLF is one line end; LF CR are two.
    if (end < size && m_text[end] == '\r' && m_next < size && m_text[m_next] == '\n')
        ++m_next;
    ++m_number;
    return true;
}

std::optional<QList<QByteArray>> fields(QByteArrayView line, char separator)
{
    QList<QByteArray> result;
    const qsizetype size = line.size();
    qsizetype i = 0;
    while (true) {
        QByteArray field;
        qsizetype quote = i;
        while (quote < size && isBlank(line[quote]))
            ++quote;
        // Blanks before an opening quote are dropped. Without a quote `i` has not moved, so an
        // unquoted field keeps its leading blanks.
        if (quote < size && line[quote] == '"') {
            i = quote + 1;
            while (true) {
                if (i >= size)
                    return std::nullopt;
                if (line[i] == '"') {
                    ++i;
                    if (i < size && line[i] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                field += line[i++];
            }
        }
        // Searching starts behind the closing quote, so separators inside the quotes do not split.
        // With ';', "a;b"c;d gives a;bc and d.
        const qsizetype stop = line.indexOf(separator, i);
        const qsizetype end = stop < 0 ? size : stop;
        field.append(line.sliced(i, end - i));
        result.push_back(field);
        // A line that ends in a separator goes round once more and yields a final empty field; an
        // empty line yields one empty field.
        if (stop < 0)
            return result;
        i = stop + 1;
    }
}

} // namespace CsvText
