// The property stores of XPButton.
#include "xppropertystore.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QSettings>

namespace xp {

namespace {

// The cheap fields come first, so the pixel comparison in QImage's operator== runs only when kind
// and size already match.
bool SamePicture(const Picture& a, const Picture& b)
{
    return a.kind == b.kind && a.widthHimetric == b.widthHimetric && a.heightHimetric == b.heightHimetric &&
           a.image == b.image;
}

QByteArray EncodePicture(const Picture& p)
{
    QByteArray png;
    // A null image skips the encoder and leaves png empty, so kind and size are still stored.
    // DecodePicture takes the empty array as a null image.
    if (!p.image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!p.image.save(&buffer, "PNG")) throw PropertyStoreError("A picture could not be encoded");
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // DecodePicture reads these fields back in the same order and widths, so both functions must
    // change together. Without an image the result is 16 bytes: three 4-byte integers and a 4-byte
    // length.
    out << static_cast<qint32>(p.kind) << static_cast<qint32>(p.widthHimetric)
        << static_cast<qint32>(p.heightHimetric) << png;
    return bytes;
}

Picture DecodePicture(const QByteArray& bytes)
{
    QDataStream in(bytes);
    qint32 kind = 0;
    qint32 width = 0;
    qint32 height = 0;
    QByteArray png;
    in >> kind >> width >> height >> png;
    // Truncated or empty input leaves the stream status not Ok. The range check on kind must come
    // before the cast below, so that no number outside the enum's range becomes a Kind.
    if (in.status() != QDataStream::Ok || kind < 0 || kind > static_cast<qint32>(Picture::Kind::Other))
        throw PropertyStoreError("A stored picture is damaged");
    Picture p;
    p.kind = static_cast<Picture::Kind>(kind);
    p.widthHimetric = width;
    p.heightHimetric = height;
    if (!png.isEmpty() && !p.image.loadFromData(png, "PNG"))
        throw PropertyStoreError("A stored picture is damaged");
    return p;
}

} // namespace

bool SameValue(const PropertyValue& a, const PropertyValue& b)
{
    // Values of different types are never equal: an int16_t 5 differs from an int32_t 5. This
    // check also keeps std::get in the visitor from throwing, since b then holds the same
    // alternative as a.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, Picture>)
                return SamePicture(x, std::get<Picture>(b));
            else
                return x == std::get<T>(b);
        },
        a);
}

// Passes on to the virtual two-argument Write, so a value equal to its default reaches neither the
// settings nor the memory store's log.
void PropertyStore::Write(const QString& key, const PropertyValue& value, const PropertyValue& defaultValue)
{
    if (!SameValue(value, defaultValue)) Write(key, value);
}

PropertyValue MemoryPropertyStore::Read(const QString& key, const PropertyValue& defaultValue)
{
    // Logged before the lookup, so keys that fall back to the default are recorded too.
    reads_.push_back(key);
    const auto it = values_.find(key);
    return it == values_.end() ? defaultValue : it->second;
}

void MemoryPropertyStore::Write(const QString& key, const PropertyValue& value)
{
    // The log keeps repeats while the map keeps the latest value: writing 1 and then 2 under one
    // key gives two entries and the value 2.
    writes_.emplace_back(key, value);
    values_[key] = value;
}

// Empties only the logs; the stored values stay readable.
void MemoryPropertyStore::ClearLog()
{
    writes_.clear();
    reads_.clear();
}

// Keeps a reference to settings, which must therefore outlive this store.
SettingsPropertyStore::SettingsPropertyStore(QSettings& settings, QString group)
    : settings_(settings), group_(std::move(group))
{
}

// Group "a" and key "b" give "a/b"; an empty group leaves the key as it is.
QString SettingsPropertyStore::fullKey(const QString& key) const
{
    return group_.isEmpty() ? key : group_ + QLatin1Char('/') + key;
}

PropertyValue SettingsPropertyStore::Read(const QString& key, const PropertyValue& defaultValue)
{
    if (settings_.status() != QSettings::NoError)
        throw PropertyStoreError("The settings file cannot be read");
    const QString k = fullKey(key);
    if (!settings_.contains(k)) return defaultValue;
    const QVariant v = settings_.value(k);
    bool ok = true;
    // The type held by defaultValue selects the conversion, because a QVariant from QSettings may
    // come back as text rather than the type written.
    PropertyValue result = std::visit(
        [&](const auto& def) -> PropertyValue {
            using T = std::decay_t<decltype(def)>;
            if constexpr (std::is_same_v<T, bool>) {
                ok = v.canConvert<bool>();
                return v.toBool();
            } else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t>) {
                const qlonglong n = v.toLongLong(&ok);
                return static_cast<T>(n);
            } else if constexpr (std::is_same_v<T, QString>) {
                return v.toString();
            } else if constexpr (std::is_same_v<T, QFont>) {
                QFont f;
                ok = f.fromString(v.toString());
                return f;
            } else {
                return DecodePicture(v.toByteArray());
            }
        },
        defaultValue);
    // Covers the conversions that report through ok; a damaged picture has already thrown inside
    // DecodePicture.
    if (!ok) throw PropertyStoreError("Wrong value type under key " + key.toStdString());
    return result;
}

void SettingsPropertyStore::Write(const QString& key, const PropertyValue& value)
{
    // Each branch must produce a form that Read can convert back: 16-bit integers widen to int,
    // fonts become text and pictures become bytes.
    const QVariant v = std::visit(
        [](const auto& x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, QString>)
                return QVariant(x);
            else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t>)
                return QVariant(static_cast<int>(x));
            else if constexpr (std::is_same_v<T, QFont>)
                return QVariant(x.toString());
            else
                return QVariant(EncodePicture(x));
        },
        value);
    settings_.setValue(fullKey(key), v);
    // setValue returns nothing, so a failure shows only in the status.
    if (settings_.status() != QSettings::NoError)
        throw PropertyStoreError("The settings file cannot be written");
}

} // namespace xp
