// XPButton as a new instance, and saved to and loaded from the in-memory property store.
#include "xptestsupport.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include <vector>

namespace {

using xp::PropertyValue;
using xptest::Host;

// The order matters: TypeOf casts the variant's index straight to this enum, so the enumerators
// must stand in the order of PropertyValue's alternatives. With Bool at 0 and Int16 at 1, a value
// whose index() is 1 reads as Int16.
enum Type { Bool, Int16, Int32, Text, FontObject, PictureObject };

Type TypeOf(const PropertyValue& v)
{
    return static_cast<Type>(v.index());
}

// The keys in the order in which they are written, with the variant type each is stored as.
// ImageIndex is not listed because it is written only when it is not zero. HAND is written but not
// read back, as the loading tests show.
const std::vector<std::pair<QString, Type>> kSavedKeys = {
    {"BTYPE", Int32},         {"TX", Text},
    {"ENAB", Bool},           {"FONT", FontObject},
    {"COLTYPE", Int32},       {"FOCUSR", Bool},
    {"BCOL", Int32},          {"BCOLO", Int32},
    {"FCOL", Int32},          {"FCOLO", Int32},
    {"MCOL", Int32},          {"MPTR", Int16},
    {"MICON", PictureObject}, {"PICN", PictureObject},
    {"PICH", PictureObject},  {"UMCOL", Bool},
    {"SOFT", Bool},           {"PICPOS", Int32},
    {"NGREY", Bool},          {"FX", Int32},
    {"HAND", Bool},           {"CHECK", Bool},
    {"VALUE", Bool},
};

// Packs a palette colour the way xp::Rgb holds it, with red in the lowest byte: QColor(0x10, 0x20,
// 0x30) gives 0x302010. QRgb has red and blue the other way round, so the two must not be compared
// directly.
xp::Rgb PaletteRgb(const QWidget& w, QPalette::ColorRole role)
{
    // The colour group is named, so the result does not depend on whether the window happens to be
    // active.
    const QColor c = w.palette().color(QPalette::Active, role);
    return static_cast<xp::Rgb>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

TEST(NewInstance, IsAnXpButtonOnWhiteWithABlueHoverCaption)
{
    Host host(QSize(75, 23), false);
    host.container.displayName = "Command7";
    XPButton& b = *host.button;
    // The display name has to be in the container before this call, since the caption of a new
    // instance is taken from it.
    b.InitProperties();
    EXPECT_EQ(b.Caption(), "Command7");
    EXPECT_EQ(b.ButtonType(), 3);
    EXPECT_EQ(b.ColorScheme(), 1);
    EXPECT_TRUE(b.Enabled());
    EXPECT_TRUE(b.ShowFocusRect());
    EXPECT_TRUE(b.UseMaskColor());
    EXPECT_EQ(b.BackColor(), 0xFFFFFFu);
    EXPECT_EQ(b.BackOver(), 0xFFFFFFu);
    EXPECT_EQ(b.ForeColor(), PaletteRgb(b, QPalette::ButtonText));
    // Red is the low byte, so this is pure blue.
    EXPECT_EQ(b.ForeOver(), 0xFF0000u);
    EXPECT_EQ(b.MaskColor(), 0xC0C0C0u);
    EXPECT_EQ(b.FontName(), "Verdana");
    EXPECT_TRUE(b.State().HandFlag);
    EXPECT_EQ(b.ImageIndex(), 0);
    EXPECT_FALSE(b.SoftBevel() || b.UseGreyscale() || b.CheckBoxBehaviour() || b.Value());
    EXPECT_EQ(b.PicturePosition(), 0);
    EXPECT_EQ(b.SpecialEffect(), 0);
    EXPECT_FALSE(b.PictureNormal().isSet() || b.PictureOver().isSet());
    EXPECT_EQ(b.Version(), "2.0.6");
}

TEST(Saving, WritesTwentyThreeKeysInOrderWithTheirTypes)
{
    Host host;
    xp::MemoryPropertyStore store;
    host.button->WriteProperties(store);
    const auto& writes = store.Writes();
    // Stops the test on a wrong count, because the loop below indexes kSavedKeys by the position
    // of the write and would run past its end.
    ASSERT_EQ(writes.size(), kSavedKeys.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].first, kSavedKeys[i].first) << i;
        EXPECT_EQ(TypeOf(writes[i].second), kSavedKeys[i].second) << writes[i].first.toStdString();
    }
    EXPECT_FALSE(store.Contains("ImageIndex"));
    // std::get throws if the variant holds another type, so these lines check the stored type as
    // well as the value.
    EXPECT_EQ(std::get<std::int32_t>(store.Value("BTYPE")), 3);
    EXPECT_EQ(std::get<QString>(store.Value("TX")), "XPButton1");
    EXPECT_EQ(std::get<std::int32_t>(store.Value("FCOLO")), 0xFF0000);
    EXPECT_TRUE(std::get<bool>(store.Value("HAND")));
}

TEST(Saving, WritesImageIndexLastWhenNotZero)
{
    Host host;
    host.button->setImageIndex(5);
    xp::MemoryPropertyStore store;
    host.button->WriteProperties(store);
    // The 23 fixed keys and ImageIndex after them.
    ASSERT_EQ(store.Writes().size(), 24u);
    EXPECT_EQ(store.Writes().back().first, "ImageIndex");
    // The type counts too: SameValue would not accept a 32-bit 5 here.
    EXPECT_TRUE(xp::SameValue(store.Writes().back().second, PropertyValue(std::int16_t{5})));
}

TEST(Saving, SystemColourReferencesSurviveAsNegativeNumbers)
{
    Host host;
    host.button->setBackColor(0x8000000F);
    xp::MemoryPropertyStore store;
    host.button->WriteProperties(store);
    // The top bit marks a system colour reference. Stored as a signed 32-bit number, 0x8000000F
    // becomes -2147483633, and the cast back on loading must give the same bits.
    EXPECT_EQ(std::get<std::int32_t>(store.Value("BCOL")), static_cast<std::int32_t>(0x8000000Fu));

    // Uses the container and pointer owned by host, so it has to be declared after host in order
    // to be destroyed before it.
    XPButton loaded(nullptr, &host.container, &host.pointer);
    loaded.ReadProperties(store);
    EXPECT_EQ(loaded.BackColor(), 0x8000000Fu);
}

TEST(Loading, AnEmptyStoreGivesAClassicButtonInSystemColours)
{
    xptest::FakeContainer container;
    xptest::FakePointer pointer;
    XPButton b(nullptr, &container, &pointer);
    const QFont before = b.font();
    xp::MemoryPropertyStore store;
    b.ReadProperties(store);

    // Again 23 keys, but not the saved ones: HAND is missing, and ImageIndex is asked for even
    // though saving may have left it out.
    const std::vector<QString> expectedReads = {"BTYPE", "TX",    "ENAB",  "FONT",  "COLTYPE",   "FOCUSR",
                                                "BCOL",  "BCOLO", "FCOL",  "FCOLO", "MCOL",      "MPTR",
                                                "MICON", "PICN",  "PICH",  "UMCOL", "SOFT",      "PICPOS",
                                                "NGREY", "FX",    "CHECK", "VALUE", "ImageIndex"};
    EXPECT_EQ(store.Reads(), expectedReads);
    // The fallback for a missing key is not the value of a new instance: InitProperties gives type
    // 3, an absent BTYPE gives 2.
    EXPECT_EQ(b.ButtonType(), 2);
    EXPECT_EQ(b.ColorScheme(), 1);
    EXPECT_EQ(b.Caption(), "");
    EXPECT_TRUE(b.Enabled());
    EXPECT_TRUE(b.ShowFocusRect());
    EXPECT_TRUE(b.UseMaskColor());
    EXPECT_EQ(b.MaskColor(), 0xC0C0C0u);
    EXPECT_EQ(b.BackColor(), PaletteRgb(b, QPalette::Button));
    // The hover colours fall back to the same system colours as the normal ones, unlike the white
    // and blue of a new instance.
    EXPECT_EQ(b.BackOver(), b.BackColor());
    EXPECT_EQ(b.ForeColor(), PaletteRgb(b, QPalette::ButtonText));
    EXPECT_EQ(b.ForeOver(), b.ForeColor());
    EXPECT_EQ(b.MousePointer(), 0);
    EXPECT_FALSE(b.PictureNormal().isSet() || b.PictureOver().isSet() || b.MouseIcon().isSet());
    EXPECT_FALSE(b.SoftBevel() || b.UseGreyscale() || b.CheckBoxBehaviour() || b.Value());
    EXPECT_EQ(b.PicturePosition(), 0);
    EXPECT_EQ(b.SpecialEffect(), 0);
    EXPECT_EQ(b.ImageIndex(), 0);
    // With no FONT in the store, the font the widget already had is kept.
    EXPECT_EQ(b.font(), before);
    EXPECT_FALSE(b.State().HandFlag);
}

TEST(Loading, HandFlagIsTrueOnlyForANewInstance)
{
    Host host;
    xp::MemoryPropertyStore first;
    host.button->WriteProperties(first);
    ASSERT_TRUE(std::get<bool>(first.Value("HAND")));

    XPButton loaded(nullptr, &host.container, &host.pointer);
    loaded.ReadProperties(first);
    xp::MemoryPropertyStore second;
    // HAND is saved from the flag in the state. Loading does not read the key, so the flag of a
    // loaded control is false and the second save writes false although the first store held true.
    loaded.WriteProperties(second);
    EXPECT_FALSE(std::get<bool>(second.Value("HAND")));
    // Everything else comes back as it went in.
    ASSERT_EQ(second.Writes().size(), first.Writes().size());
    // Values are paired by position, which works because both saves write their keys in the same
    // order and the counts were checked above.
    for (std::size_t i = 0; i < first.Writes().size(); ++i) {
        if (first.Writes()[i].first == "HAND") continue;
        EXPECT_TRUE(xp::SameValue(first.Writes()[i].second, second.Writes()[i].second))
            << first.Writes()[i].first.toStdString();
    }
}

TEST(Loading, TakesStoredValuesWithoutDerivingOrDrawing)
{
    Host host;
    XPButton& b = *host.button;
    b.setButtonType(7);
    b.setCaption("Fi&sh");
    b.setColorScheme(2);
    b.setBackColor(0x404040);
    b.setEnabled(false);
    b.setPictureNormal(xptest::FramedPicture(16, 12, 0xFF00FF, 0x000000));
    b.setCheckBoxBehaviour(true);
    b.setValue(true);
    b.setImageIndex(3);
    xp::MemoryPropertyStore store;
    b.WriteProperties(store);

    Host other;
    XPButton& o = *other.button;
    // The other button was set up with its own colours and caption. Had loading derived tones from
    // scheme 2 and 0x404040, or drawn "Fi&sh", these two copies would no longer match afterwards.
    const xp::Tones tonesBefore = o.State().tones;
    const QString lastCaption = o.State().LastCaption;
    o.ReadProperties(store);
    EXPECT_EQ(o.ButtonType(), 7);
    EXPECT_EQ(o.Caption(), "Fi&sh");
    EXPECT_EQ(o.BackColor(), 0x404040u);
    EXPECT_FALSE(o.Enabled());
    EXPECT_FALSE(o.isEnabled()); // the window follows
    EXPECT_TRUE(o.Value());
    EXPECT_EQ(o.ImageIndex(), 3);
    EXPECT_EQ(o.State().PictureWidth, 16); // measured after loading
    EXPECT_EQ(o.State().PictureHeight, 12);
    EXPECT_EQ(o.State().tones, tonesBefore);
    EXPECT_EQ(o.State().LastCaption, lastCaption);
}

// Fails at one key, as a broken store would.
class FailingStore : public xp::MemoryPropertyStore {
public:
    // The failing key may be given at once or later through FailAt, so that one store can first be
    // filled normally and then made to fail while loading.
    explicit FailingStore(QString key = {}) : failAt_(std::move(key)) {}
    void FailAt(QString key) { failAt_ = std::move(key); }
    PropertyValue Read(const QString& key, const PropertyValue& def) override
    {
        // Thrown before the base class is called, so the failing key does not appear in Reads().
        // Write does the same for Writes().
        if (key == failAt_) throw xp::PropertyStoreError("read failed");
        return MemoryPropertyStore::Read(key, def);
    }
    using MemoryPropertyStore::Write;
    // This override would hide the base class's Write that takes a default, hence the using
    // declaration above it.
    void Write(const QString& key, const PropertyValue& value) override
    {
        if (key == failAt_) throw xp::PropertyStoreError("write failed");
        MemoryPropertyStore::Write(key, value);
    }

private:
    QString failAt_;
};

TEST(StoreFailure, SavingStopsAtTheFailingKey)
{
    Host host;
    FailingStore store("MCOL");
    EXPECT_THROW(host.button->WriteProperties(store), xp::PropertyStoreError);
    // MCOL is the eleventh key. The ten from BTYPE to FCOLO are already in the store and stay
    // there: a failed save is not rolled back.
    ASSERT_EQ(store.Writes().size(), 10u);
    EXPECT_EQ(store.Writes().back().first, "FCOLO");
}

TEST(StoreFailure, LoadingStopsAtTheFailingKeyAndSkipsTheFinalSteps)
{
    Host source;
    source.button->setEnabled(false);
    source.button->setUseGreyscale(true);
    source.button->setCaption("&Go");
    FailingStore store;
    source.button->WriteProperties(store);
    // Empties the log but keeps the values, which the load below still finds.
    store.ClearLog();
    store.FailAt("PICN");

    Host target;
    XPButton& t = *target.button;
    EXPECT_THROW(t.ReadProperties(store), xp::PropertyStoreError);
    // PICN threw before it was logged, so the last recorded read is the key before it.
    EXPECT_EQ(store.Reads().back(), "MICON");
    EXPECT_EQ(t.Caption(), "&Go");
    EXPECT_FALSE(t.Enabled());
    EXPECT_TRUE(t.isEnabled());     // the window is matched only after the last key
    EXPECT_FALSE(t.UseGreyscale()); // keys after the failure are not read
}

TEST(StoreFailure, AValueOfTheWrongTypeIsAFailure)
{
    xp::MemoryPropertyStore store;
    store.Write("BTYPE", QString("three"));
    Host host;
    EXPECT_THROW(host.button->ReadProperties(store), xp::PropertyStoreError);
    // Here the key is logged although its value is refused, and no later key is asked for.
    EXPECT_EQ(store.Reads(), std::vector<QString>{"BTYPE"});
}

TEST(MemoryStore, WriteWithDefaultSuppressesEqualValues)
{
    xp::MemoryPropertyStore store;
    // Equal to its default in type and value, so nothing is written for A. B differs in value and
    // is written.
    store.Write("A", std::int16_t{0}, std::int16_t{0});
    store.Write("B", std::int16_t{1}, std::int16_t{0});
    store.Write("C", std::int32_t{0}, std::int16_t{0}); // a different type is not equal
    ASSERT_EQ(store.Writes().size(), 2u);
    EXPECT_EQ(store.Writes()[0].first, "B");
    EXPECT_EQ(store.Writes()[1].first, "C");
    // A key that was never written gives back the default passed to Read.
    EXPECT_TRUE(xp::SameValue(store.Read("missing", QString("x")), PropertyValue(QString("x"))));
}

} // namespace
