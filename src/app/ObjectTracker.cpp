/*
 * Counts live trackers by name in one shared table; the destructor prints the counts each time one
 * falls.
 */
#include "app/ObjectTracker.h"

#include <cstdio>

namespace vu {

namespace {

std::map<std::string, int>& table()
{
    // Built at first use, so a tracker in another static object finds it ready.
    static std::map<std::string, int> counters;
    return counters;
}

} // namespace

ObjectTracker::ObjectTracker(std::string name)
    : m_name(std::move(name))
{
    ++table()[m_name];
}

ObjectTracker::~ObjectTracker()
{
    auto& counters = table();
    int count = counters.contains(m_name) ? counters[m_name] : 0;
    if (count - 1 <= 0) {
        // The zero is stored for the printout, which shows the name at 0 before it is erased.
        counters[m_name] = 0;
        printCounters();
        counters.erase(m_name);
        return;
    }
    counters[m_name] = count - 1;
    printCounters();
}

const std::map<std::string, int>& ObjectTracker::counters()
{
    return table();
}

std::string ObjectTracker::report()
{
    std::string text = "### Object Counters:\n";
    for (auto& [name, count] : table())
        text += "### " + name + ": " + std::to_string(count) + "\n";
    return text + "### ";
}

void ObjectTracker::printCounters()
{
    std::fputs((report() + "\n").c_str(), stdout);
}

} // namespace vu
