#pragma once
// Ordered lists of text lines: TStrings is the interface the controls hand around (a control's
// Lines), TStringList the plain list behind it.

#include <QString>
#include <QStringList>

class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual QString Strings(int index) const = 0;
    virtual void SetStrings(int index, const QString& value) = 0;
    virtual void Insert(int index, const QString& value) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    // Appends and returns the new entry's index.
    int Add(const QString& value);
    // Replaces this list's entries by copies of source's.
    void Assign(const TStrings& source);
    int IndexOf(const QString& value) const;
    // Every entry followed by a line break.
    QString Text() const;
    // Splits at CR LF, LF or CR; a final line break does not start another entry.
    void SetText(const QString& value);
    QStringList ToStringList() const;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(const QStringList& lines) : FItems(lines) {}

    int Count() const override { return static_cast<int>(FItems.size()); }
    // Out-of-range indexes throw std::out_of_range, as a list index error.
    QString Strings(int index) const override;
    void SetStrings(int index, const QString& value) override;
    void Insert(int index, const QString& value) override;
    void Delete(int index) override;
    void Clear() override { FItems.clear(); }

private:
    void CheckIndex(int index, int limit) const;

    QStringList FItems;
};
