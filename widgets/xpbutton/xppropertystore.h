// Where XPButton keeps its properties between sessions: typed values under text keys, an
// in-memory store that records every write, and a store backed by QSettings.
#pragma once

#include "xpbuttonstate.h"

#include <QFont>
#include <QString>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

class QSettings;

namespace xp {

using PropertyValue = std::variant<bool, std::int16_t, std::int32_t, QString, QFont, Picture>;

[[nodiscard]] bool SameValue(const PropertyValue& a, const PropertyValue& b);

// Raised by a store that cannot read or write a value; it ends the save or load at that key.
class PropertyStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PropertyStore {
public:
    virtual ~PropertyStore() = default;

    // The value under key, or defaultValue when there is none. The result has the type of the
    // default.
    [[nodiscard]] virtual PropertyValue Read(const QString& key, const PropertyValue& defaultValue) = 0;
    virtual void Write(const QString& key, const PropertyValue& value) = 0;
    // Writes only when value differs from defaultValue.
    void Write(const QString& key, const PropertyValue& value, const PropertyValue& defaultValue);

    template <typename T> [[nodiscard]] T ReadAs(const QString& key, const T& defaultValue)
    {
        const PropertyValue v = Read(key, PropertyValue(defaultValue));
        if (const T* typed = std::get_if<T>(&v)) return *typed;
        throw PropertyStoreError("Wrong value type under key " + key.toStdString());
    }
};

// Keeps the values in memory and records every write and read in order.
class MemoryPropertyStore : public PropertyStore {
public:
    PropertyValue Read(const QString& key, const PropertyValue& defaultValue) override;
    using PropertyStore::Write;
    void Write(const QString& key, const PropertyValue& value) override;

    [[nodiscard]] bool Contains(const QString& key) const { return values_.count(key) != 0; }
    [[nodiscard]] const PropertyValue& Value(const QString& key) const { return values_.at(key); }
    [[nodiscard]] const std::vector<std::pair<QString, PropertyValue>>& Writes() const { return writes_; }
    [[nodiscard]] const std::vector<QString>& Reads() const { return reads_; }
    void ClearLog();

private:
    std::map<QString, PropertyValue> values_;
    std::vector<std::pair<QString, PropertyValue>> writes_;
    std::vector<QString> reads_;
};

// One control's properties in a group of a QSettings file. Fonts are kept as their text form,
// pictures as kind, size and PNG pixels.
class SettingsPropertyStore : public PropertyStore {
public:
    SettingsPropertyStore(QSettings& settings, QString group);

    PropertyValue Read(const QString& key, const PropertyValue& defaultValue) override;
    using PropertyStore::Write;
    void Write(const QString& key, const PropertyValue& value) override;

private:
    [[nodiscard]] QString fullKey(const QString& key) const;

    QSettings& settings_;
    QString group_;
};

} // namespace xp
