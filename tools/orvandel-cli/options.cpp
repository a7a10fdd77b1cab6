// Parsing the options of one command.
#include "options.h"

#include "clierror.h"

namespace orvandel::cli {

// Takes the arguments in one pass, so options and positional arguments may be mixed, and throws
// UsageError at the first fault.
Options::Options(const std::vector<std::string>& args, std::initializer_list<OptionDef> defs)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an argument (it names standard input or output where a file goes).
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Only a name with two dashes is split, at its first '=': "--tables=a=b" gives the value
        // "a=b", and "--tables=" an empty value that still counts as given. "-x=1" is looked up
        // whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const OptionDef* def = nullptr;
        for (const OptionDef& d : defs)
            if (d.name == name || (!d.alias.empty() && d.alias == name)) def = &d;
        if (def == nullptr) throw UsageError("unknown option '" + name + "'");
        // Stored under the definition's name, so an option and its alias together count as given
        // twice.
        const std::string key(def->name);
        if (given_.count(key) != 0) throw UsageError("the option '" + key + "' is given twice");
        std::string value;
        if (def->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else {
                // The next argument is the value whatever it looks like, so "--priority -3" works.
                if (i + 1 >= args.size()) throw UsageError("the option '" + key + "' needs a value");
                // Stepping i keeps the value from being read again as an argument; even "--" is
                // consumed here and does not end the options.
                value = args[++i];
            }
        } else if (inlineValue) {
            throw UsageError("the option '" + key + "' takes no value");
        }
        given_[key] = value;
        order_.push_back(key);
    }
}

// Expects the defined name, not an alias. An option without a value yields an empty string when
// given, nullopt when absent.
std::optional<std::string> Options::value(std::string_view name) const
{
    const auto it = given_.find(std::string(name));
    if (it == given_.end()) return std::nullopt;
    return it->second;
}

} // namespace orvandel::cli
