/*
 * Describes one script to inject: its source, when it runs, in which frames and in which content
 * world.
 */
#pragma once

#include "platform/web/ContentWorld.h"

#include <string>

namespace platform {

// Numbered as the engine numbers them.
enum class UserScriptInjectionTime {
    AtDocumentStart = 0,
    AtDocumentEnd = 1,
};

// A script the web view runs in every page it loads.
class UserScript {
public:
    // The values are fixed here, as the class has no setters; a different setting takes a new
    // UserScript. Without a world argument the script goes into the page's own world.
    UserScript(std::string source, UserScriptInjectionTime injectionTime, bool isForMainFrameOnly,
        ContentWorld contentWorld = ContentWorld::page())
        : m_source(std::move(source))
        , m_injectionTime(injectionTime)
        , m_isForMainFrameOnly(isForMainFrameOnly)
        , m_contentWorld(std::move(contentWorld))
    {
    }

    // The reference lasts only as long as this UserScript, so copy the text to keep it longer.
    const std::string& source() const { return m_source; }
    UserScriptInjectionTime injectionTime() const { return m_injectionTime; }
    bool isForMainFrameOnly() const { return m_isForMainFrameOnly; }
    const ContentWorld& contentWorld() const { return m_contentWorld; }

private:
    std::string m_source;
    UserScriptInjectionTime m_injectionTime;
    bool m_isForMainFrameOnly;
    ContentWorld m_contentWorld;
};

} // namespace platform
