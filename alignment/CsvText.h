// The text of a CSV file as spreadsheets write it: UTF-8 with or without a byte order mark,
// UTF-16 with one, lines that end in CR, LF or CRLF, fields in double quotes. What the
// fields mean is the caller's.
#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace CsvText {

// The largest file, judged by its first bytes, whose text takes at most `textBytes` bytes
// as UTF-8: UTF-16 takes two bytes for each of the digits and separators of a CSV file.
qint64 maxFileBytes(QByteArrayView start, qint64 textBytes);

// The file's text as UTF-8 without a byte order mark. UTF-16 is known by its byte order
// mark only; one that ends in the middle of a character fails.
Result<QByteArray> toUtf8(const QByteArray &file);

// The lines of a text one after another, each without its end: CR, LF or CRLF, mixed too.
class Lines {
public:
    explicit Lines(QByteArrayView text) : m_text(text) {}
    // The next line; false after the last.
    bool next(QByteArrayView &line);
    // The number of the line last given, from 1.
    int number() const { return m_number; }

private:
    QByteArrayView m_text;
    qsizetype m_next = 0;
    int m_number = 0;
};

// The fields of one line split at `separator`. A field in double quotes may hold the
// separator, and "" in it stands for one quote; what follows its closing quote up to the
// separator is kept as it stands. Nothing when a quote is not closed within the line.
std::optional<QList<QByteArray>> fields(QByteArrayView line, char separator);

} // namespace CsvText
