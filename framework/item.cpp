/*
 * Keeps the namespace tree and each item's three linked lists: children, provider bindings and
 * tracked streams. Children sit in a doubly linked sibling list, plus a name index that holds the
 * first child in order for each name. A provider lookup opens one read stream and settles any
 * pending folder refresh by comparing the file's content stamp with the one recorded at probing.
 * It then has the manager probe only kinds never probed, and walks the bindings in binding order.
 * NoteProbe is called back from the manager's probing; it records which bytes the bindings came
 * from, and CatchUpWithRefresh later reads that record.
 */
#include "framework/item.h"

#include "framework/find_context.h"
#include "framework/path.h"
#include "framework/provider.h"
#include "framework/provider_instance.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"

#include <QVarLengthArray>

// Maps 0 to an empty string and kErrorInvalidName to its own text. Any other value goes through
// Qt's system error text; since errno values are positive, -1 cannot collide with one.
QString DescribeItemError(int error)
{
    if (error == 0)
        return QString();
    if (error == kErrorInvalidName)
        return QStringLiteral("Invalid name");
    return qt_error_string(error);
}

Item::Item(ProviderManager* manager) : m_manager(manager) {}

// Bindings go first, then the manager is pointed away from this item: a current folder moves up to
// the parent and a root is cleared. Children are removed with release, each giving up the
// reference this item held. Tracked streams are then destroyed, and last the item unlinks itself
// from its parent without a release.
Item::~Item()
{
    RemoveAllInstances();
    if (m_manager) {
        if (m_manager->m_currentFolder == this)
            m_manager->m_currentFolder = m_parent;
        if (m_manager->GetRoot() == this)
            m_manager->SetRoot(nullptr);
    }
    RemoveAllChildren(true);
    CloseAllStreams();
    if (m_parent)
        m_parent->RemoveChild(this, false);
}

// ---------------------------------------------------------------------------------------------
// Structure

void Item::IndexChild(Item* child)
{
    // The name is stored on the child so that UnindexChild finds the entry under the name it was
    // indexed with, even after GetName starts returning another one.
    QString name;
    child->GetName(name);
    child->m_indexedName = name;
    // The index keeps the first child in order, so a later duplicate does not replace it.
    if (!m_childIndex.contains(name))
        m_childIndex.insert(name, child);
}

void Item::UnindexChild(Item* child)
{
    // Nothing happens when the child is not the indexed entry for its recorded name, as for a
    // later duplicate. Only later siblings are scanned because the indexed child is the first of
    // its name. E.g. children A "x", B "y", C "x": x maps to A, and removing A hands x to C.
    const auto it = m_childIndex.find(child->m_indexedName);
    if (it == m_childIndex.end() || it.value() != child)
        return;
    // Another child of the same name, if any, becomes the first match.
    for (Item* other = child->m_nextSibling; other; other = other->m_nextSibling) {
        if (other->m_indexedName == child->m_indexedName) {
            it.value() = other;
            return;
        }
    }
    // No later sibling carries the name, so the name leaves the index.
    m_childIndex.erase(it);
}

void Item::OnNameChanged(const QString& newName)
{
    // An item without a parent is in no index and only records the name.
    if (!m_parent) {
        m_indexedName = newName;
        return;
    }
    Item* parent = m_parent;
    // Leaving the index under the old name first hands that entry to a later sibling of the same
    // name, if this item held it.
    parent->UnindexChild(this);
    m_indexedName = newName;
    const auto it = parent->m_childIndex.find(newName);
    if (it == parent->m_childIndex.end()) {
        parent->m_childIndex.insert(newName, this);
        return;
    }
    // Keep the first-in-order rule: this item wins only if it comes before the indexed one.
    for (Item* c = parent->m_firstChild; c; c = c->m_nextSibling) {
        // The indexed child comes earlier in the sibling list, so it keeps the entry.
        if (c == it.value())
            return;
        if (c == this) {
            it.value() = this;
            return;
        }
    }
}

// Appends at the end of the sibling list, so a new child loses any name tie to earlier children.
// Adding to the same parent again succeeds without change; a child under another parent is refused
// rather than moved.
bool Item::AddChild(Item* child)
{
    if (!child)
        return false;
    if (child->m_parent == this)
        return true;
    if (child->m_parent)
        return false;
    child->m_prevSibling = m_lastChild;
    child->m_nextSibling = nullptr;
    if (m_lastChild)
        m_lastChild->m_nextSibling = child;
    else
        m_firstChild = child;
    m_lastChild = child;
    child->m_parent = this;
    IndexChild(child);
    return true;
}

bool Item::RemoveChild(Item* child, bool release)
{
    if (!child)
        return false;
    if (!child->m_parent)
        return true;
    if (child->m_parent != this)
        return false;
    // Unindexing comes before unlinking because UnindexChild scans the following siblings through
    // m_nextSibling. A child with no parent counts as removed.
    UnindexChild(child);
    child->m_parent = nullptr;
    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    else
        m_lastChild = child->m_prevSibling;
    child->m_prevSibling = child->m_nextSibling = nullptr;
    // The parent's reference is given up only after every link is cleared.
    if (release)
        child->Release();
    return true;
}

void Item::RemoveAllChildren(bool release)
{
    // Taking the last child leaves UnindexChild no later siblings to scan.
    while (m_lastChild)
        RemoveChild(m_lastChild, release);
}

Item* Item::FindChild(QStringView name) const
{
    const auto it = m_childIndex.constFind(name.toString());
    if (it == m_childIndex.constEnd())
        return nullptr;
    // The hash matches the exact string, and MatchesName has the final word. When it rejects the
    // indexed child, the result is null; no other child is tried.
    return it.value()->MatchesName(name) ? it.value() : nullptr;
}

Item* Item::FindOrCreateChild(QStringView name)
{
    if (Item* found = FindChild(name))
        return found;
    Item* child = CreateChildItem(name);
    if (!child)
        return nullptr;
    // CreateChildItem only makes the item; one that cannot be linked is deleted here rather than
    // left unowned.
    if (!AddChild(child)) {
        delete child;
        return nullptr;
    }
    return child;
}

bool Item::GetPath(QString& out, Item* stopAt)
{
    out.clear();
    // Collect the names first and join once: paths are built in every listing.
    QVarLengthArray<QString, 32> names;
    // Walks up from this item and stops before stopAt, before the manager's root, or at an item
    // with no parent. A name that cannot be read empties the result and fails.
    for (Item* item = this;;) {
        QString name;
        if (!item->GetName(name)) {
            out.clear();
            return false;
        }
        names.append(std::move(name));
        Item* parent = item->m_parent;
        if (!parent || parent == stopAt || (m_manager && parent == m_manager->GetRoot()))
            break;
        item = parent;
    }
    // Joins top down and adds a slash only when the text so far does not end with one and the next
    // name is not empty. E.g. names collected as "b", "a/" give "a/b".
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (!out.isEmpty() && !out.endsWith(u'/') && !names[i].isEmpty())
            out.append(u'/');
        out.append(names[i]);
    }
    return !out.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Provider bindings

void Item::UnlinkInstance(ProviderInstance* instance)
{
    // Head and tail move only when they point at this instance, so an instance that is in no list
    // leaves them alone.
    if (instance->m_prevInItem)
        instance->m_prevInItem->m_nextInItem = instance->m_nextInItem;
    else if (m_firstInstance == instance)
        m_firstInstance = instance->m_nextInItem;
    if (instance->m_nextInItem)
        instance->m_nextInItem->m_prevInItem = instance->m_prevInItem;
    else if (m_lastInstance == instance)
        m_lastInstance = instance->m_prevInItem;
    instance->m_prevInItem = instance->m_nextInItem = nullptr;
    instance->m_item = nullptr;
}

bool Item::AddInstance(Provider* provider)
{
    // A provider is bound at most once per item, and the new instance goes last, so binding order
    // follows probing order.
    if (!provider || FindInstance(provider))
        return false;
    ProviderInstance* instance = provider->CreateInstance(this);
    if (!instance)
        return false;
    instance->m_prevInItem = m_lastInstance;
    instance->m_nextInItem = nullptr;
    if (m_lastInstance)
        m_lastInstance->m_nextInItem = instance;
    else
        m_firstInstance = instance;
    m_lastInstance = instance;
    instance->m_item = this;
    return true;
}

bool Item::RemoveInstance(Provider* provider, bool destroy)
{
    if (!provider)
        return false;
    ProviderInstance* instance = FindInstance(provider);
    if (!instance)
        return false;
    // Clearing the provider's kinds from the probed mask makes the next lookup of those kinds
    // probe again.
    m_probedKinds &= ~provider->GetKind(this);
    m_fullyProbed = false; // asking every provider again would bind it again
    UnlinkInstance(instance);
    if (destroy)
        delete instance;
    return true;
}

void Item::RemoveAllInstances()
{
    // The probe record is reset with the bindings: no kinds probed, no origin and not fully
    // probed. The next lookup then probes from scratch.
    while (ProviderInstance* instance = m_lastInstance) {
        UnlinkInstance(instance);
        delete instance;
    }
    m_firstInstance = m_lastInstance = nullptr;
    m_probedKinds = 0;
    m_bindingOrigin = BindingOrigin::None;
    m_fullyProbed = false;
}

ProviderInstance* Item::FindInstance(Provider* provider) const
{
    for (ProviderInstance* i = m_lastInstance; i; i = i->m_prevInItem) {
        if (i->m_provider == provider)
            return i;
    }
    return nullptr;
}

Provider* Item::GetProvider(u32 kindMask)
{
    // A zero mask is refused here because NextMatchingProvider treats 0 as matching any binding.
    if (kindMask == 0)
        return nullptr;
    Provider* provider = nullptr;
    return NextMatchingProvider(kindMask, provider) ? provider : nullptr;
}

bool Item::NextMatchingProvider(u32 kindMask, Provider*& provider)
{
    // One read stream serves the refresh catch-up, the probing and every Accepts call, and it is
    // destroyed before returning. A null stream is passed along as null.
    Stream* stream = OpenStream(kModeRead);
    if (m_refreshed) {
        // The flag is cleared before catching up, so each refresh costs at most one catch-up.
        m_refreshed = false;
        CatchUpWithRefresh(stream);
    }
    // Probes only when some kind in the mask was never probed. E.g. with probed kinds 0b011 and
    // mask 0b110, the kinds become 0b111 and the manager probes with mask 0b110.
    if ((m_probedKinds & kindMask) != kindMask) {
        m_probedKinds |= kindMask;
        if (m_manager)
            m_manager->AttachProviders(this, stream, kindMask);
    }
    // Resumes after the given provider's binding. A null provider, or one that is not bound,
    // starts from the first binding.
    ProviderInstance* start = provider ? FindInstance(provider) : nullptr;
    ProviderInstance* instance = start ? start->m_nextInItem : m_firstInstance;
    for (; instance; instance = instance->m_nextInItem) {
        if (kindMask == 0 || instance->m_provider->Accepts(this, stream, kindMask))
            break;
    }
    if (stream)
        CloseStream(stream, true);
    if (!instance)
        return false;
    provider = instance->m_provider;
    return true;
}

void Item::NoteProbe(u32 kindMask, const ContentStamp* stamp)
{
    // Folds each probe's stamp into the origin. The first probe gives OneStamp with a stamp, or
    // Unknown without one. A later probe keeps OneStamp on the same stamp, turns it Unknown
    // without a stamp, and Mixed on a different stamp. Unknown and Mixed stay until
    // RemoveAllInstances.
    switch (m_bindingOrigin) {
    case BindingOrigin::None:
        m_bindingOrigin = stamp ? BindingOrigin::OneStamp : BindingOrigin::Unknown;
        if (stamp)
            m_bindingStamp = *stamp;
        break;
    case BindingOrigin::OneStamp:
        if (!stamp)
            m_bindingOrigin = BindingOrigin::Unknown;
        else if (*stamp != m_bindingStamp)
            m_bindingOrigin = BindingOrigin::Mixed;
        break;
    case BindingOrigin::Unknown:
    case BindingOrigin::Mixed:
        break;
    }
    // Mask 0 means every provider was asked.
    if (kindMask == 0)
        m_fullyProbed = true;
}

void Item::CatchUpWithRefresh(Stream* stream)
{
    ContentStamp stamp;
    const bool stamped = stream && stream->GetContentStamp(stamp);
    // A refresh only probed what its listing found: an item whose file is gone is left as it is.
    if (!stamped && GetAttributes() == kFailed32)
        return;
    // OneStamp with an equal stamp keeps the bindings, and does nothing more when fully probed.
    // OneStamp with another stamp, or Mixed, drops the bindings and asks every provider. Unknown,
    // None or a missing stamp keeps them and asks every provider, which adds only providers not
    // bound yet because AddInstance refuses duplicates.
    const bool sameBytes =
        m_bindingOrigin == BindingOrigin::OneStamp && stamped && stamp == m_bindingStamp;
    // Bindings of bytes known to be gone are dropped rather than kept in front of the new ones.
    const bool stale = m_bindingOrigin == BindingOrigin::Mixed ||
                       (m_bindingOrigin == BindingOrigin::OneStamp && stamped && !sameBytes);
    if (stale)
        RemoveAllInstances();
    // Asking every provider again about bytes they were all asked about binds nothing new.
    if (!(sameBytes && m_fullyProbed) && m_manager)
        m_manager->AttachProviders(this, stream, 0);
}

// ---------------------------------------------------------------------------------------------
// Generic file-system operations

bool Item::HasChildren(bool foldersOnly, bool includeHidden)
{
    FindContext* context = FindFirst(QStringView(), 0);
    if (!context)
        return false;
    // Without foldersOnly, any first entry answers true. Otherwise entries are scanned until a
    // folder turns up that is visible, or hidden with includeHidden set. The continue inside the
    // do-while still goes on to FindNext.
    bool answer = !foldersOnly;
    if (foldersOnly) {
        do {
            const u32 attributes = context->GetAttributes();
            if ((attributes & kAttrHidden) && !includeHidden)
                continue;
            if (attributes & kAttrFolder) {
                answer = true;
                break;
            }
        } while (FindNext(*context));
    }
    FindClose(context);
    return answer;
}

FindContext* Item::FindFirst(QStringView pattern, u32 flags)
{
    FindContext* context = CreateFindContext();
    if (!context)
        return nullptr;
    GetPath(context->path, nullptr);
    // An empty pattern becomes "*.*".
    context->pattern = pattern.isEmpty() ? QStringLiteral("*.*") : pattern.toString();
    context->flags = flags;
    // A context is returned only when its first FindNext succeeds, so an empty listing gives null
    // rather than an empty context.
    if (!FindNext(*context)) {
        delete context;
        return nullptr;
    }
    return context;
}

bool Item::FindClose(FindContext* context)
{
    if (!context)
        return false;
    delete context;
    return true;
}

Stream* Item::CreateAuxStream(u32)
{
    // The default has no auxiliary stream; file systems that support one override this.
    return nullptr;
}

void Item::TrackStream(Stream* stream)
{
    // Appends to the tracked list and marks this item as owner, which CloseStream checks before
    // unlinking.
    stream->m_prev = m_lastStream;
    stream->m_next = nullptr;
    if (m_lastStream)
        m_lastStream->m_next = stream;
    else
        m_firstStream = stream;
    m_lastStream = stream;
    stream->m_owner = this;
}

Stream* Item::OpenStream(u32 mode)
{
    Stream* stream = CreateStream(mode);
    if (stream)
        TrackStream(stream);
    return stream;
}

Stream* Item::OpenAuxStream(u32 argument)
{
    if (!Supports(kCapAuxStream))
        return nullptr;
    Stream* stream = CreateAuxStream(argument);
    if (stream)
        TrackStream(stream);
    return stream;
}

bool Item::CloseStream(Stream* stream, bool destroy)
{
    if (!stream)
        return false;
    // A stream owned by another item, or by none, is not unlinked from this list. Its owner and
    // links are still cleared, and with destroy it is deleted.
    if (stream->m_owner == this) {
        if (stream->m_prev)
            stream->m_prev->m_next = stream->m_next;
        else
            m_firstStream = stream->m_next;
        if (stream->m_next)
            stream->m_next->m_prev = stream->m_prev;
        else
            m_lastStream = stream->m_prev;
    }
    stream->m_owner = nullptr;
    stream->m_prev = stream->m_next = nullptr;
    if (destroy)
        delete stream;
    return true;
}

bool Item::CloseAllStreams()
{
    // Closing from the end empties the list one stream at a time, destroying each.
    while (m_lastStream)
        CloseStream(m_lastStream, true);
    return true;
}
