/*
 * Owns the plugin list and the root item, drives provider probing for items, and resolves
 * slash-separated paths into items, listings and streams. Plugins are visited newest first. Each
 * plugin may deal with an item's probe as a whole or hand out its providers one by one, and every
 * provider whose Probe succeeds is bound to the item. Path walks start at the root for an absolute
 * path and at the current folder otherwise. A file met on the way may be opened as a nested
 * namespace by a file-system provider.
 */
#include "framework/provider_manager.h"

#include "framework/file_system_provider.h"
#include "framework/find_context.h"
#include "framework/item.h"
#include "framework/path.h"
#include "framework/provider_kind.h"
#include "framework/plugin.h"
#include "framework/stream.h"

ProviderManager::~ProviderManager()
{
    // The root goes before the plugins, so its bindings are destroyed while their plugins are
    // still registered.
    if (m_root)
        delete m_root; // clears m_root through the item's destructor
    m_root = nullptr;
    RemoveAllPlugins(true);
}

// ---------------------------------------------------------------------------------------------
// Registration

bool ProviderManager::AddPlugin(Plugin* plugin)
{
    if (!plugin)
        return false;
    if (plugin->m_manager == this)
        return true;
    if (plugin->m_manager)
        return false;
    // The plugin is linked and marked as this manager's before OnAttachManager runs, so a plugin
    // that refuses is unlinked and destroyed here. A plugin already in this manager counts as
    // added; one in another manager is refused.
    plugin->m_prev = m_lastPlugin;
    plugin->m_next = nullptr;
    if (m_lastPlugin)
        m_lastPlugin->m_next = plugin;
    else
        m_firstPlugin = plugin;
    m_lastPlugin = plugin;
    plugin->m_manager = this;
    if (!plugin->OnAttachManager(this)) {
        RemovePlugin(plugin, true);
        return false;
    }
    return true;
}

bool ProviderManager::RemovePlugin(Plugin* plugin, bool destroy)
{
    if (!plugin)
        return false;
    if (!plugin->m_manager)
        return true;
    if (plugin->m_manager != this)
        return false;
    // Unlinked before OnDetachManager runs, so the plugin sees itself already outside the list.
    plugin->m_manager = nullptr;
    if (plugin->m_prev)
        plugin->m_prev->m_next = plugin->m_next;
    else
        m_firstPlugin = plugin->m_next;
    if (plugin->m_next)
        plugin->m_next->m_prev = plugin->m_prev;
    else
        m_lastPlugin = plugin->m_prev;
    plugin->m_prev = plugin->m_next = nullptr;
    plugin->OnDetachManager(this);
    if (destroy)
        delete plugin;
    return true;
}

void ProviderManager::RemoveAllPlugins(bool destroy)
{
    while (m_lastPlugin)
        RemovePlugin(m_lastPlugin, destroy);
}

bool ProviderManager::NextPlugin(PluginCursor& cursor) const
{
    // Walks from the newest plugin back. A cursor with no current plugin starts at the last one,
    // and after the first plugin the cursor turns null and the walk ends.
    cursor.current = cursor.current ? cursor.current->m_prev : m_lastPlugin;
    return cursor.current != nullptr;
}

bool ProviderManager::SetCurrentFolder(Item* item)
{
    // An item of another manager cannot become the current folder.
    if (!item || item->GetManager() != this)
        return false;
    m_currentFolder = item;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Probing

bool ProviderManager::AttachProviders(Item* item, Stream* stream, u32 kindMask)
{
    if (!item)
        return true;
    Stream* opened = nullptr;
    // Without a caller's stream, one is opened here and destroyed at the end; a caller's stream is
    // left open.
    if (!stream)
        stream = opened = item->OpenStream(kModeRead);
    // Stamped before any byte is read: a file written meanwhile then shows a newer stamp.
    ContentStamp stamp;
    const bool stamped = stream && stream->GetContentStamp(stamp);

    ProviderQuery query{kindMask, nullptr, nullptr, nullptr};
    PluginCursor cursor;
    while (NextPlugin(cursor)) {
        // Every probe starts from the first byte, whatever the one before it read.
        if (stream)
            stream->Seek(0, kSeekBegin);
        // A plugin whose ProbeItem returns true has dealt with the item itself, and its providers
        // are not asked one by one.
        if (cursor.current->ProbeItem(item, stream, kindMask))
            continue;
        while (cursor.current->NextProvider(query)) {
            if (stream)
                stream->Seek(0, kSeekBegin);
            // AddInstance refuses a provider already bound, so probing again adds only new
            // bindings.
            if (query.current->Probe(item, stream, kindMask))
                item->AddInstance(query.current);
        }
    }
    item->AddProbedKinds(kindMask);
    // Records the mask and the stamp taken before any probe read, or null when the stream gave
    // none.
    item->NoteProbe(kindMask, stamped ? &stamp : nullptr);
    if (opened)
        item->CloseStream(opened, true);
    return true;
}

Provider* ProviderManager::FindProviderForStream(Stream* stream, u32 kindMask)
{
    if (!stream)
        return nullptr;
    // The owner is null for an untracked stream, and is passed to the providers as it is.
    Item* item = stream->GetOwner();
    PluginCursor cursor;
    while (NextPlugin(cursor)) {
        ProviderQuery query{0, nullptr, nullptr, nullptr};
        while (cursor.current->NextProvider(query)) {
            // Nothing is bound: the first provider that both accepts and probes the stream is
            // returned.
            if (query.current->Accepts(item, stream, kindMask) &&
                query.current->Probe(item, stream, kindMask))
                return query.current;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Paths

Item* ProviderManager::WalkStart(QStringView path, bool& absolute) const
{
    // Only a leading slash makes a path absolute.
    absolute = path.startsWith(u'/');
    return absolute ? m_root : m_currentFolder;
}

Item* ProviderManager::Resolve(QStringView path, bool create, bool asFile)
{
    if (path.isEmpty())
        return nullptr;
    bool absolute;
    Item* current = WalkStart(path, absolute);
    if (!current)
        return nullptr;
    const SplitPathResult split = SplitPath(path);
    const qsizetype count = split.components.size();
    // Children already in the tree are followed. For a missing child, the current item's read
    // stream decides what happens, and most branches return at once instead of walking on.
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView component = split.components[i];
        if (Item* child = current->FindChild(component)) {
            current = child;
            continue;
        }
        Stream* stream = current->OpenStream(kModeRead);
        // No stream: without create the path fails. The last component of a file path becomes a
        // new child item, and any other component becomes a folder on disk.
        if (!stream) {
            // A folder, the drive or the root whose child is not in the tree.
            if (!create)
                return nullptr;
            if (i == count - 1 && asFile)
                return current->FindOrCreateChild(component);
            return current->CreateFolder(0, component);
        }
        // A file: a file system may read it as a nested namespace.
        Item* nestedRoot = nullptr;
        // A stream means a file, and a file-system provider found for it may open it as a nested
        // root.
        if (auto* provider =
                dynamic_cast<FileSystemProvider*>(FindProviderForStream(stream, kKindFileSystem)))
            nestedRoot = provider->CreateRoot(stream);
        current->CloseStream(stream, true);
        if (nestedRoot) {
            Item* child = nestedRoot->FindChild(component);
            // A nested root without a child of that name is itself the result.
            if (!child)
                return nestedRoot;
            current = child;
            continue;
        }
        // Without a nested namespace the file is the result, or with create a folder is made under
        // it.
        return create ? current->CreateFolder(0, component) : current;
    }
    return current;
}

FindContext* ProviderManager::FindFirst(QStringView path, QStringView pattern, u32 flags)
{
    // An empty path lists the root.
    if (path.isEmpty())
        return m_root ? m_root->FindFirst(pattern, flags) : nullptr;
    bool absolute;
    Item* current = WalkStart(path, absolute);
    if (!current)
        return nullptr;
    const SplitPathResult split = SplitPath(path);
    const qsizetype count = split.components.size();
    QString lastAsPattern;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView component = split.components[i];
        // With flag 1 and no pattern, the last component is not walked but becomes the pattern, so
        // the search looks for that name in its folder; Exists relies on this.
        if (i == count - 1 && (flags & 1) && pattern.isEmpty()) {
            lastAsPattern = component.toString();
            break;
        }
        Item* child = current->FindChild(component);
        // Only children already in the tree are walked; nothing is created or probed.
        if (!child)
            return nullptr;
        current = child;
    }
    return current->FindFirst(lastAsPattern.isNull() ? pattern : QStringView(lastAsPattern), flags);
}

bool ProviderManager::FindNext(FindContext& context)
{
    // A context without an item is refused.
    return context.item && context.item->FindNext(context);
}

bool ProviderManager::FindClose(FindContext* context)
{
    if (!context || !context->item)
        return false;
    return context->item->FindClose(context);
}

bool ProviderManager::Exists(QStringView path)
{
    // Flag 1 lists the path's last name in its folder, so any first match means the path exists.
    FindContext* context = FindFirst(path, QStringView(), 1);
    if (!context)
        return false;
    FindClose(context);
    return true;
}

bool ProviderManager::DeletePath(QStringView path)
{
    Item* item = Resolve(path, false, false);
    return item && item->Delete();
}

bool ProviderManager::ProbeFolder(QStringView path)
{
    // Only an item already reachable in the tree is refreshed.
    Item* folder = Resolve(path, false, false);
    if (!folder)
        return false;
    // Listing the folder is the refresh. Only items already in the tree are then marked, and their
    // probing waits for their next lookup.
    FindContext* context = FindFirst(path, QStringView(), 0);
    if (!context)
        return false;
    FindClose(context);
    // Each item catches up at its next lookup, comparing its file with what it was probed from.
    for (Item* child = folder->FirstChild(); child; child = child->NextSibling())
        child->OnFolderRefreshed();
    return true;
}

Stream* ProviderManager::OpenStream(QStringView path, u32 mode)
{
    const u32 disposition = mode & kModeDispositionMask;
    // Only CreateAlways and OpenAlways let Resolve create a missing item, and then as a file at
    // the last component.
    const bool create = disposition == kModeCreateAlways || disposition == kModeOpenAlways;
    Item* item = Resolve(path, create, true);
    return item ? item->OpenStream(mode) : nullptr;
}

Stream* ProviderManager::OpenStream(Item* item, u32 mode)
{
    return item ? item->OpenStream(mode) : nullptr;
}

Stream* ProviderManager::OpenAuxStream(QStringView path, u32 argument)
{
    return OpenAuxStream(Resolve(path, false, false), argument);
}

Stream* ProviderManager::OpenAuxStream(Item* item, u32 argument)
{
    // A folder has no auxiliary stream.
    if (!item || (item->GetAttributes() & kAttrFolder))
        return nullptr;
    return item->OpenAuxStream(argument);
}

bool ProviderManager::CloseStream(Stream* stream)
{
    if (!stream)
        return false;
    // A tracked stream is closed and destroyed by its owner; an untracked one is released.
    if (Item* owner = stream->GetOwner())
        return owner->CloseStream(stream, true);
    stream->Release();
    return true;
}
