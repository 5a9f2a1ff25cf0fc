/*
 * Open must come before Commit, and a writer is committed once. Commit encodes the image through
 * SaveToMemory and writes the bytes to the temporary stream that Open created. It then closes that
 * stream and either renames the file over the target or calls Discard. The destructor discards
 * only when Open succeeded and Commit never ran.
 */
#include "convert/entry_writer.h"

#include "formats/image_codec.h"
#include "framework/item.h"
#include "framework/memory_stream.h"
#include "framework/path.h"
#include "framework/provider_manager.h"
#include "framework/stream.h"
#include "framework/temporary_file.h"
#include "tools/tool_support.h"

#include <QEventLoop>

#include <thread>

namespace {
// A memory stream that refuses to grow once the run is cancelled, so that a save in progress
// stops at its next write.
class CancellableMemoryStream : public MemoryStream
{
public:
    // Holds only a reference: the flag must outlive the stream, which SaveToMemory ensures by
    // keeping both in one call.
    explicit CancellableMemoryStream(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    u32 Write(const void* buffer, u32 count) override
    {
        if (m_cancel.load()) return kFailed32;
        return MemoryStream::Write(buffer, count);
    }

private:
    const std::atomic<bool>& m_cancel;
};
} // namespace

bool SaveToMemory(Image& image, const SaveRequest& request, const std::atomic<bool>& cancel,
                  QByteArray& out)
{
    if (!request.codec) return false;
    CancellableMemoryStream memory(cancel);
    bool saved = false;
    // Every exception counts as a failed save, so none escapes the worker thread, where it would
    // end the program.
    auto save = [&] {
        try {
            saved =
                request.codec->Save(&image, &memory, request.subformat, request.pixelFormatIndex,
                                    request.compression, request.mipLevels);
        } catch (...) {
            saved = false;
        }
    };
    QEventLoop loop;
    try {
        std::thread worker([&] {
            save();
            // Queued, so quit runs in the loop's own thread; if the save ends before exec starts,
            // the posted quit waits and ends exec at once.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    } catch (const std::system_error&) {
        save(); // no thread to be had: save here, without the events meanwhile
    }
    // Cancel is checked again: a save that succeeded after the flag was set is still dropped, and
    // out stays untouched.
    if (!saved || cancel.load()) return false;
    out = memory.Data();
    return true;
}

EntryWriter::EntryWriter(ProviderManager& manager, const QString& path, bool replace)
    : m_manager(manager), m_path(path), m_replace(replace)
{
}

EntryWriter::~EntryWriter()
{
    if (m_stream) Discard();
}

bool EntryWriter::Open()
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    // For "out/a.png" the folder is "out" and the name "a.png"; for "a.png" lastIndexOf gives -1,
    // the folder is empty and mid(0) keeps the whole name.
    const QString folder = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : m_path.left(slash);
    m_stream = CreateTemporaryStream(m_manager, folder, m_path.mid(slash + 1), m_tempPath);
    return m_stream != nullptr;
}

EntryWriter::Outcome EntryWriter::Commit(Image& image, const SaveRequest& request,
                                         const std::atomic<bool>& cancel)
{
    if (!m_stream) return Outcome::Failed;
    QByteArray bytes;
    bool ok = SaveToMemory(image, request, cancel, bytes) &&
              WriteAll(*m_stream, bytes.constData(), u64(bytes.size()));
    m_stream->Release(); // closes the file
    // Nulled so that Discard and the destructor do not release it a second time.
    m_stream = nullptr;

    Item* temp = ok ? m_manager.Resolve(m_tempPath, false, true) : nullptr;
    QString tempAbsolute;
    // The final name is the target's last component placed in the temporary file's own folder, so
    // the rename stays inside one folder.
    ok = temp && temp->GetPath(tempAbsolute) &&
         RenameIntoPlace(tempAbsolute, JoinPath(ParentPath(tempAbsolute), LastComponent(m_path)),
                         m_replace);
    if (!ok) {
        Discard();
        return cancel.load() ? Outcome::Cancelled : Outcome::Failed;
    }
    // The temporary name is gone from the disk; its item goes from the tree.
    if (Item* folder = temp->GetParent()) folder->RemoveChild(temp, true);
    return Outcome::Written;
}

void EntryWriter::Discard()
{
    if (m_stream) {
        m_stream->Release();
        m_stream = nullptr;
    }
    if (!m_tempPath.isEmpty()) m_manager.DeletePath(m_tempPath);
}
