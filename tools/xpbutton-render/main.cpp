// xpbutton-render: writes one XPButton face, as the control draws it, to a PNG file. Runs
// without a display.
#include "render.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

namespace {

// Printed to standard error after every usage error, and to standard output ahead of the longer
// help. The state names must agree with those ParseState accepts.
const char kUsage[] =
    "usage: xpbutton-render --type N --scheme N --size WxH --state up|hover|focus|default|down|disabled\n"
    "       [--caption TEXT] [--font FAMILY,POINTS] [--soft-bevel] [--back-color C] [--back-over C]\n"
    "       [--fore-color C] [--fore-over C] [--mask-color C] [--picture FILE] [--picture-over FILE]\n"
    "       [--picture-position N] [--special-effect N] [--no-mask-color] [--greyscale] -o FILE\n"
    "colours are 0xBBGGRR (red in the lowest byte)\n";

// Follows kUsage in the --help output, so it explains the options without repeating the synopsis.
// The exit statuses in its last line are the values fail and main return.
const char kHelp[] = "Writes one XPButton face, as the control draws it, to a PNG file; needs no display.\n"
                     "  --type N              the button type (the face style), 0 to 13\n"
                     "  --scheme N            the colour scheme, 0 to 3\n"
                     "  --size WxH            the button's size in pixels\n"
                     "  --state S             the face drawn: up, hover, focus, default, down or disabled\n"
                     "  --caption TEXT        the caption, & before the access key\n"
                     "  --font FAMILY,POINTS  the caption's font\n"
                     "  --soft-bevel          the soft bevel of the classic faces\n"
                     "  --back-color C, --back-over C, --fore-color C, --fore-over C\n"
                     "                        the colours, normal and with the pointer over the button\n"
                     "  --mask-color C        the colour of a picture that is left transparent\n"
                     "  --no-mask-color       no colour of the picture is transparent\n"
                     "  --picture FILE, --picture-over FILE\n"
                     "                        the picture on the face, normal and with the pointer over it\n"
                     "  --picture-position N  where the picture sits beside the caption\n"
                     "  --special-effect N    the caption's special effect\n"
                     "  --greyscale           the picture drawn in grey\n"
                     "  -o FILE               the PNG file written\n"
                     "  -h, --help            this text\n"
                     "Exit status: 0 written; 1 the face could not be drawn or written; 2 wrong usage.\n";

// Returns the exit status for wrong usage, so that main can report and leave in one statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "xpbutton-render: %s\n%s", qPrintable(message), kUsage);
    return 2;
}

// Base 0 lets the prefix decide: "0x10" is 16, "010" is 8 and "10" is 10. On failure `out` has
// already been overwritten with 0, so callers have to give up rather than go on with their earlier
// value.
bool toInt(const QString& text, int& out)
{
    bool ok = false;
    out = text.toInt(&ok, 0);
    return ok;
}

// Reads the same prefixes as toInt but unsigned, so a value with the top bit set, such as
// 0x80000012, fits too. `out` is touched only on success. Red is the lowest byte: 0xFF is pure
// red, 0xFF0000 pure blue.
bool toColour(const QString& text, std::optional<std::uint32_t>& out)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 0);
    if (ok) out = v;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, whose constructor loads the platform plugin. A platform
    // already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read back from Qt rather than argv; mid(1) drops the program name.
    const QStringList args = QCoreApplication::arguments().mid(1);
    xprender::Options o;
    QString output;
    // Options has a default for each of these, so `o` alone cannot tell whether the user gave
    // them.
    bool haveType = false, haveScheme = false, haveSize = false, haveState = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Tested as the loop reaches it: a bad option further left ends the program with status 2
        // first, and a "-h" standing where a value is expected is taken as that value.
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        // Moves `i` onto the value, so the loop's own increment then passes it. Whatever follows
        // is accepted, even with a leading dash: "--caption --greyscale" sets the caption to
        // "--greyscale".
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        // Options without a value must be dealt with before the next argument is fetched, or they
        // would swallow it.
        const bool flag = a == QLatin1String("--soft-bevel") || a == QLatin1String("--no-mask-color") ||
                          a == QLatin1String("--greyscale");
        if (flag) {
            if (a == QLatin1String("--soft-bevel")) o.softBevel = true;
            if (a == QLatin1String("--no-mask-color")) o.noMaskColor = true;
            if (a == QLatin1String("--greyscale")) o.greyscale = true;
            continue;
        }
        const std::optional<QString> v = value();
        if (!v) return fail(QStringLiteral("%1 needs a value").arg(a));
        // toInt needs a plain int, while the two options that use `n` are optional. They are
        // filled only after a good parse and otherwise stay empty, which tells RenderFace to leave
        // the button's value alone.
        int n = 0;
        if (a == QLatin1String("--type")) {
            if (!toInt(*v, o.type)) return fail(QStringLiteral("bad type ") + *v);
            haveType = true;
        } else if (a == QLatin1String("--scheme")) {
            if (!toInt(*v, o.scheme)) return fail(QStringLiteral("bad scheme ") + *v);
            haveScheme = true;
        } else if (a == QLatin1String("--size")) {
            // Exactly two parts are required, so "75" and "75x23x1" are refused, as is a
            // hexadecimal width: "0x10x20" splits into three. Zero and negative sizes are refused
            // as well.
            const QStringList wh = v->split(QLatin1Char('x'));
            if (wh.size() != 2 || !toInt(wh[0], o.width) || !toInt(wh[1], o.height) || o.width <= 0 ||
                o.height <= 0)
                return fail(QStringLiteral("bad size ") + *v);
            haveSize = true;
        } else if (a == QLatin1String("--state")) {
            const auto st = xprender::ParseState(*v);
            if (!st) return fail(QStringLiteral("bad state ") + *v);
            o.state = *st;
            haveState = true;
        } else if (a == QLatin1String("--caption")) {
            o.caption = *v;
        } else if (a == QLatin1String("--font")) {
            // The last comma separates the size, so a family name may itself contain commas.
            // "DejaVu Sans,10" splits at 11 into the family and 10 points. The test for comma <= 0
            // catches both a missing comma (-1) and an empty family (0).
            const qsizetype comma = v->lastIndexOf(QLatin1Char(','));
            if (comma <= 0 || !toInt(v->mid(comma + 1), o.fontPoints) || o.fontPoints <= 0)
                return fail(QStringLiteral("bad font ") + *v);
            o.fontFamily = v->left(comma);
        } else if (a == QLatin1String("--back-color")) {
            if (!toColour(*v, o.backColor)) return fail(QStringLiteral("bad colour ") + *v);
        } else if (a == QLatin1String("--back-over")) {
            if (!toColour(*v, o.backOver)) return fail(QStringLiteral("bad colour ") + *v);
        } else if (a == QLatin1String("--fore-color")) {
            if (!toColour(*v, o.foreColor)) return fail(QStringLiteral("bad colour ") + *v);
        } else if (a == QLatin1String("--fore-over")) {
            if (!toColour(*v, o.foreOver)) return fail(QStringLiteral("bad colour ") + *v);
        } else if (a == QLatin1String("--mask-color")) {
            if (!toColour(*v, o.maskColor)) return fail(QStringLiteral("bad colour ") + *v);
        } else if (a == QLatin1String("--picture")) {
            o.picture = *v;
        } else if (a == QLatin1String("--picture-over")) {
            o.pictureOver = *v;
        } else if (a == QLatin1String("--picture-position")) {
            if (!toInt(*v, n)) return fail(QStringLiteral("bad picture position ") + *v);
            o.picturePosition = n;
        } else if (a == QLatin1String("--special-effect")) {
            if (!toInt(*v, n)) return fail(QStringLiteral("bad special effect ") + *v);
            o.specialEffect = n;
        } else if (a == QLatin1String("-o")) {
            output = *v;
        } else {
            return fail(QStringLiteral("unknown option ") + a);
        }
    }
    // An empty output name counts as missing, so -o needs no flag of its own.
    if (!haveType || !haveScheme || !haveSize || !haveState || output.isEmpty())
        return fail(QStringLiteral("--type, --scheme, --size, --state and -o are required"));
    // From here on the command line was right, so failures return 1 and are reported without the
    // usage text. An unreadable picture arrives as an exception from RenderFace, an unwritable
    // file as false from save.
    try {
        const QImage face = xprender::RenderFace(o);
        if (!face.save(output, "PNG")) {
            std::fprintf(stderr, "xpbutton-render: cannot write %s\n", qPrintable(output));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xpbutton-render: %s\n", e.what());
        return 1;
    }
    return 0;
}
