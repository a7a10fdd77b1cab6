// Keyed access to one INI (profile) file: path, section and key are set on the object, then the
// value is read or written, a key or section deleted, or the names listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel {

class cInifile {
public:
    // Result of the last write or deletion: not 0 for success, 0 for failure. Reads never change it.
    [[nodiscard]] std::int32_t LastReturnCode() const noexcept { return lastReturnCode_; }
    [[nodiscard]] bool Success() const noexcept { return lastReturnCode_ != 0; }

    void setDefault(std::string sDefault) { default_ = std::move(sDefault); }
    [[nodiscard]] const std::string& Default() const noexcept { return default_; }
    void setPath(std::string sPath) { path_ = std::move(sPath); }
    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    void setKey(std::string sKey) { key_ = std::move(sKey); }
    [[nodiscard]] const std::string& Key() const noexcept { return key_; }
    void setSection(std::string sSection) { section_ = std::move(sSection); }
    [[nodiscard]] const std::string& Section() const noexcept { return section_; }

    // The value of Key in Section (at most 254 characters), or Default where it is missing.
    [[nodiscard]] std::string Value() const;
    // Writes the value with every NUL removed; the result goes to LastReturnCode.
    void setValue(const std::string& sValue);

    void DeleteKey();
    void DeleteSection();

    // The key names of Section as list text (each name followed by one NUL). A list of more than 8190
    // characters is cut to 8190, as the read leaves room for the two NULs that end a cut list.
    [[nodiscard]] std::string INISection() const;
    // A write of Section with the key left out: removes the whole section; the text is stored nowhere.
    void setINISection(const std::string& sSection);

    // The file's section names as list text, cut as INISection's.
    [[nodiscard]] std::string Sections() const;

    // The names as an array indexed from 1 to iCount (element 0 unused; empty when iCount is 0).
    // EnumerateCurrentSection keeps empty names, EnumerateAllSections skips them.
    void EnumerateCurrentSection(std::vector<std::string>& sKey, std::int32_t& iCount) const;
    void EnumerateAllSections(std::vector<std::string>& sSections, std::int32_t& iCount) const;

    // sString read as a number (blanks, sign, decimal with a fraction rounded half to even,
    // "&H" hex), or lDefault for anything else or a value outside 32 bits. Never fails.
    // Hex is a 32-bit pattern of up to eight significant digits: "&HFFFFFFFF" is -1.
    [[nodiscard]] static std::int32_t CLngDefault(const std::string& sString, std::int32_t lDefault) noexcept;

private:
    std::string path_;
    std::string key_;
    std::string section_;
    std::string default_;
    std::int32_t lastReturnCode_ = 0;
};

} // namespace orvandel
