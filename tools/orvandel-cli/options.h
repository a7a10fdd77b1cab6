// Command-line options of one command: "--name value", "--name=value", switches, "--" to end the
// options, and the positional arguments in order.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel::cli {

struct OptionDef {
    std::string_view name; // with its dashes: "--power", "-o"
    bool takesValue = false;
    std::string_view alias = {}; // the same option under another name ("-o" for "--output")
};

class Options {
public:
    // Throws UsageError for an unknown option, a missing value or an option given twice.
    Options(const std::vector<std::string>& args, std::initializer_list<OptionDef> defs);

    [[nodiscard]] bool has(std::string_view name) const { return given_.count(std::string(name)) != 0; }
    [[nodiscard]] std::optional<std::string> value(std::string_view name) const;
    [[nodiscard]] const std::vector<std::string>& positional() const noexcept { return positional_; }
    // The value options in the order they were given, for commands where order reads better.
    [[nodiscard]] const std::vector<std::string>& order() const noexcept { return order_; }

private:
    std::map<std::string, std::string> given_;
    std::vector<std::string> positional_;
    std::vector<std::string> order_;
};

} // namespace orvandel::cli
