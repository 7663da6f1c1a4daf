/*
 * Implements TStrings' shared operations purely through its virtual accessors, so every subclass
 * gets them. TStringList backs those accessors with a QStringList and range-checks each indexed
 * access first.
 */
#include "TStrings.h"

#include <stdexcept>
#include <string>

int TStrings::Add(const QString& value) {
    const int index = Count();
    Insert(index, value);
    return index;
}

void TStrings::Assign(const TStrings& source) {
    // Assigning a list to itself would clear it before reading and leave it empty.
    if (&source == this)
        return;
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        Add(source.Strings(i));
}

int TStrings::IndexOf(const QString& value) const {
    for (int i = 0; i < Count(); ++i)
        if (Strings(i) == value)
            return i;
    return -1;
}

QString TStrings::Text() const {
    QString text;
    for (int i = 0; i < Count(); ++i) {
        text += Strings(i);
        // Example: entries "a" and "b" give "a\nb\n"; an empty list gives an empty string.
        text += u'\n';
    }
    return text;
}

void TStrings::SetText(const QString& value) {
    Clear();
    qsizetype start = 0;
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (value[i] != u'\r' && value[i] != u'\n')
            continue;
        Add(value.mid(start, i - start));
        // A CR directly followed by LF is one break. Example: "a\r\nb" gives "a" and "b", and
        // "a\n\nb" gives "a", "" and "b".
        if (value[i] == u'\r' && i + 1 < n && value[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        Add(value.mid(start));
}

QStringList TStrings::ToStringList() const {
    QStringList list;
    for (int i = 0; i < Count(); ++i)
        list.append(Strings(i));
    return list;
}

void TStringList::CheckIndex(int index, int limit) const {
    if (index < 0 || index > limit)
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

QString TStringList::Strings(int index) const {
    CheckIndex(index, Count() - 1);
    return FItems[index];
}

void TStringList::SetStrings(int index, const QString& value) {
    CheckIndex(index, Count() - 1);
    FItems[index] = value;
}

void TStringList::Insert(int index, const QString& value) {
    // Insert accepts an index equal to Count, which appends; the other accessors stop at Count -
    // 1.
    CheckIndex(index, Count());
    FItems.insert(index, value);
}

void TStringList::Delete(int index) {
    CheckIndex(index, Count() - 1);
    FItems.removeAt(index);
}
