/*
 * Stores a dynamically typed value in one variant whose list and map alternatives hold further
 * values, so settings nest to any depth. Converting constructors choose the alternative, and the
 * is checks go before the matching as readers, because std::get throws std::bad_variant_access on
 * another kind.
 */
#pragma once
// A parameter value: null, boolean, number, string, list or map.

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace korvel {

struct JSONValue;
using JSONList = std::vector<JSONValue>;
using JSONMap = std::map<std::string, JSONValue>;

struct JSONValue {
    std::variant<std::nullptr_t, bool, double, std::string, JSONList, JSONMap> value = nullptr;

    JSONValue() = default;
    JSONValue(std::nullptr_t) {}
    JSONValue(bool b) : value(b) {}
    JSONValue(double d) : value(d) {}
    // Numbers have one representation, double, so 3 and 3.0 compare equal.
    JSONValue(int i) : value(static_cast<double>(i)) {}
    // Without this overload a string literal would convert to bool, and "round" would be stored as
    // true.
    JSONValue(const char* s) : value(std::string(s)) {}
    JSONValue(std::string s) : value(std::move(s)) {}
    JSONValue(JSONList l) : value(std::move(l)) {}
    JSONValue(JSONMap m) : value(std::move(m)) {}

    bool isBool() const { return std::holds_alternative<bool>(value); }
    bool isNumber() const { return std::holds_alternative<double>(value); }
    bool isString() const { return std::holds_alternative<std::string>(value); }
    bool asBool() const { return std::get<bool>(value); }
    double asNumber() const { return std::get<double>(value); }
    const std::string& asString() const { return std::get<std::string>(value); }

    // Values of different kinds are unequal: true does not equal 1.
    friend bool operator==(const JSONValue&, const JSONValue&) = default;
};

// A module's parameter record: parameter key to value.
using Config = JSONMap;

}  // namespace korvel
