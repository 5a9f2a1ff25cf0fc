#pragma once
// Writes one converted picture to its file without ever damaging an existing one: the codec
// saves into memory on a worker thread (the user-interface thread keeps running its events),
// the bytes go to a temporary file in the target's folder, and that file is renamed over the
// target only when everything succeeded. Failure and cancel remove the temporary file.
// Items, streams and the manager are used on the user-interface thread only; the worker runs
// the codec's Save on the image and a memory stream nobody else touches meanwhile.

#include "framework/types.h"

#include <QString>

#include <atomic>

class Image;
class ImageCodec;
class ProviderManager;
class Stream;

// The arguments of the codec's Save.
struct SaveRequest
{
    ImageCodec* codec = nullptr;
    u32 subformat = 0xFFFFFFFFu;
    u32 pixelFormatIndex = 0xFFFFFFFFu;
    u32 compression = 0xFFFFFFFFu;
    u32 mipLevels = 0xFFFFFFFFu;
};

class EntryWriter
{
public:
    enum class Outcome
    {
        Written,
        Failed,
        Cancelled
    };

    // path: the target as the run names it (relative paths resolve in the manager's current
    // folder); replace: the user agreed to replace an existing target.
    EntryWriter(ProviderManager& manager, const QString& path, bool replace);
    ~EntryWriter();

    // Creates the temporary file, under a fresh name that nothing else can have made (a
    // planted link included); false when it cannot be created.
    bool Open();
    // Saves image into the temporary file and renames it into place. cancel is polled while
    // the codec works (a save stops at its next write).
    Outcome Commit(Image& image, const SaveRequest& request, const std::atomic<bool>& cancel);

    const QString& GetTemporaryPath() const { return m_tempPath; }

private:
    void Discard();

    ProviderManager& m_manager;
    QString m_path;
    QString m_tempPath;
    bool m_replace;
    Stream* m_stream = nullptr;
};

// Runs the codec's Save into memory on a worker thread while the calling thread keeps
// processing its events; false when the save failed or was cancelled.
bool SaveToMemory(Image& image, const SaveRequest& request, const std::atomic<bool>& cancel,
                  QByteArray& out);
