// File names as the system gives them: bytes, which need not be UTF-8. A name crosses into a
// QString and back unchanged, so that the window opens the very file it was given.
#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace orvandel {

// The bytes of a file name as text: UTF-8 decoded, and each byte that is not part of
// well-formed UTF-8 kept as the lone surrogate U+DC80..U+DCFF of its value, which no UTF-8 text
// decodes to (QFile::decodeName would make U+FFFD of it, and lose which byte it was).
[[nodiscard]] QString DecodeLocalPath(std::string_view bytes);

// The bytes DecodeLocalPath took the text from; for any other text its UTF-8 (an unpaired
// surrogate outside U+DC80..U+DCFF as U+FFFD).
[[nodiscard]] std::string EncodeLocalPath(const QString& path);

// The bytes of a local file's URL (file:///...), as a file manager gives it on a drop: its
// percent-escapes are the bytes of the name, also those that are not UTF-8 (QUrl::toLocalFile
// would make U+FFFD of them). Empty for a URL that names no local file.
[[nodiscard]] std::string LocalFileOfUrl(const QUrl& url);

} // namespace orvandel
