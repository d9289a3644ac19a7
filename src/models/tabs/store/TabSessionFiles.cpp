#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageRendering.h"
#include "platform/runloop/RunLoop.h"
#include "platform/ui/Image.h"
#include "models/tabs/store/SessionTab.h"
#include "models/tabs/store/TabRecords.h"
#include "models/tabs/store/TabSession.h"

#include <algorithm>

namespace vu {

std::optional<platform::Array> TabSession::addSavedStates(std::optional<platform::Array> records) const
{
    if (!records || records->empty())
        return std::nullopt;
    if (!sessionFolder())
        return records;
    for (auto& value : *records) {
        auto* record = value.dictionary();
        if (!record)
            continue;
        if (auto state = m_files.state(tabId(*record)))
            record->insert_or_assign("state", std::move(*state));
        else
            record->erase("state");
    }
    return records;
}

void TabSession::saveTabState(SessionTab& tab)
{
    writeTabState(tab);
    requestSnapshot(tab);
}

bool TabSession::writeTabState(SessionTab& tab)
{
    auto state = tab.savedState();
    return !state || m_files.writeState(tab.id(), *state);
}

std::pair<const std::string, TabSession::WrittenTab>& TabSession::saveChangedTabFiles(
    SessionTab& tab, const platform::Dictionary& record)
{
    auto id = tabId(record);
    auto found = m_writtenTabs.find(id);
    if (found == m_writtenTabs.end())
        found = m_writtenTabs.emplace(std::string(id), WrittenTab {}).first;
    saveChangedTabFiles(tab, record, found->second);
    return *found;
}

void TabSession::saveChangedTabFiles(SessionTab& tab, const platform::Dictionary& record, WrittenTab& written)
{
    // Encoding a tab's history and digesting it costs more than the rest of a save: a tab
    // whose history revision is the one its file holds is not asked for its state.
    auto revision = tab.stateRevision();
    bool stateChanged = !revision || written.stateRevision != revision;
    if (stateChanged)
        written.stateRevision = writeTabState(tab) ? revision : std::nullopt;
    // A tab that was shown or hidden, renamed or moved on gets a new picture; a hidden tab
    // whose page stayed keeps the one taken when it was last hidden. A tab without web view
    // takes none, so its record is not compared: most of thousands of tabs are such.
    if (tab.isPurged())
        return;
    if (stateChanged || written.record != record) {
        written.record = record;
        requestSnapshot(tab);
    }
}

void TabSession::requestSnapshot(SessionTab& tab)
{
    if (tab.isPurged())
        return;
    auto id = tab.id();
    auto size = tab.frameSize();
    auto side = std::min(size.width, size.height) / 2;
    tab.takeSnapshot({ { 0, 0 }, { side, side } },
        [anchor = std::weak_ptr(m_anchor), id](std::shared_ptr<platform::Image> picture) {
            if (auto store = anchor.lock())
                (*store)->writeSnapshot(picture, id);
        });
}

void TabSession::writeSnapshot(const std::shared_ptr<platform::Image>& picture, std::string_view tabId)
{
    if (!picture)
        return;
    auto pixels = platform::bitmapForImage(*picture, picture->scale());
    if (!pixels)
        return;
    auto jpeg = platform::encodeJPEG(**pixels, kSnapshotQuality);
    if (!jpeg)
        return;
    m_files.writeSnapshot(tabId, *jpeg);
}

std::shared_ptr<platform::Image> TabSession::tabSnapshot(std::string_view tabId) const
{
    // Only the picture's size is read here: a list of a thousand tabs reads no pixels until
    // their rows are drawn.
    auto file = m_files.snapshotFile(tabId);
    if (!file)
        return nullptr;
    auto picture = platform::Image::fromFile(*file);
    return picture ? *picture : nullptr;
}

void TabSession::tidyUp()
{
    auto timer = std::move(m_tidyUpTimer);
    TabFiles::Ids known;
    auto collect = [&known](const platform::Dictionary& record) {
        if (auto* list = tabList(record)) {
            for (const auto& tab : *list)
                known.emplace(tabId(*tab.dictionary()));
        }
    };
    for (const auto& group : m_tabGroups) {
        if (auto* record = group.dictionary())
            collect(*record);
    }
    for (const auto& [windowId, window] : m_sessions) {
        if (auto* panes = window.dictionary()) {
            for (const auto& [browserId, pane] : *panes) {
                if (auto* record = pane.dictionary())
                    collect(*record);
            }
        }
    }
    // No record at all is what a store that started without its files sees too: only closing
    // every tab lets the tidy-up remove every file.
    bool removeAll = std::exchange(m_closedAllTabs, false);
    if (known.empty() && !removeAll)
        return;
    m_files.removeAllExcept(known);
    // A tab whose files went is written in full should it come back. The saved lists point into
    // what is erased; a tidy-up that erases nothing (every ten seconds of changes) keeps them.
    if (std::erase_if(m_writtenTabs, [&known](const auto& entry) { return !known.contains(entry.first); }) > 0)
        forgetSavedOwnLists();
}

} // namespace vu
