#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class Value;

// A property list that is an array of records, given one record at a time by the one who holds
// them, in place of an Array of Dictionary values: a list of a million records is written without
// a dictionary of its own for each, which would take several times the memory of the records.
// Written, it is byte for byte the Array of the same Dictionary values.
class PropertyListRecords {
public:
    // One entry of a record: its key, and a text, a Boolean, an integer or an array of texts. The
    // texts, keys too, are the holder's own and stay as they are until the write ends.
    using MemberValue = std::variant<const std::string*, bool, std::int64_t, std::span<const std::string>>;
    struct Member {
        const std::string* key;
        MemberValue value;
    };

    virtual ~PropertyListRecords() = default;

    virtual std::size_t count() const = 0;
    // Replaces `members` with the entries of the record at `index`, in the order of their keys
    // (the order of a Dictionary), each key once.
    virtual void members(std::size_t index, std::vector<Member>& members) const = 0;
    // True once the holder gives the write up (the process quits while a million records are
    // written): the write then fails at the next record, and a file write leaves the file as it was.
    virtual bool isGivenUp() const { return false; }
};

// Records written in the place of an array inside a value: the array that `placeholder` points to
// (an element or member somewhere in the value) is written as the records, byte for byte the Array
// of their Dictionary values. A group of a million records among a few small ones is written so
// without a dictionary of its own for each record.
struct PropertyListRecordsPlacement {
    const Value* placeholder;
    const PropertyListRecords* records;
};

} // namespace platform
