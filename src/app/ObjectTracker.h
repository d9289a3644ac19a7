#pragma once

#include <map>
#include <string>

namespace vu {

// A diagnostic counter of live objects by name: an object that holds a tracker counts as one
// of its name while it lives; the counts are printed to the console as they fall.
class ObjectTracker {
public:
    explicit ObjectTracker(std::string name);
    ~ObjectTracker();
    ObjectTracker(const ObjectTracker&) = delete;
    ObjectTracker& operator=(const ObjectTracker&) = delete;

    const std::string& name() const { return m_name; }

    static const std::map<std::string, int>& counters();
    // "### Object Counters:", then "### <name>: <count>" a line, then "### ".
    static std::string report();
    static void printCounters();

private:
    std::string m_name;
};

} // namespace vu
