#pragma once
// What the command-line tools share: paths from the command line, the image formats of a
// manager, and loading a file's picture the way the browser does.

#include "formats/image_codec.h"

#include <QList>
#include <QString>

#include <csignal>

class Image;
class Item;
class ProviderManager;

// A command-line argument as an absolute, clean path; its bytes survive even when they are
// not UTF-8.
QString AbsolutePathFromArgument(const char* argument);

// Every image format of the manager, in registration order.
QList<ImageCodec*> ImageFormats(ProviderManager& manager);
// The format with this short name (GetInfo 0), compared ignoring case; null when none.
ImageCodec* FindImageFormat(ProviderManager& manager, const QString& shortName);
QString FormatInfo(ImageCodec& codec, u32 index);

// One pixel format or compression a codec offers, with the data Save receives for it.
struct OfferedPixelFormat
{
    PixelFormat format;
    u32 index;
    QString text; // as the convert pages show it, "R5G6B5 [16 bit color]"
    QString name; // the text without the bracket, "R5G6B5"
};
struct OfferedCompression
{
    QString name;
    u32 code;
};
QList<OfferedPixelFormat> OfferedPixelFormats(ImageCodec& codec, u32 subformat = 0xFFFFFFFFu);
QList<OfferedCompression> OfferedCompressions(ImageCodec& codec, u32 formatIndex,
                                              u32 subformat = 0xFFFFFFFFu);

// Loads the item's picture through its image-format providers in binding order, trying the
// next one when a load fails. usedFormat receives the provider that loaded it.
Image* LoadItemImage(Item& item, ImageCodec** usedFormat = nullptr);

// Outputs are written under a temporary name in their own folder (framework/temporary_file.h)
// and renamed into place only when complete, so that a failed or cancelled write never damages
// an existing file.
// Renames the file at fromPath to toPath (absolute paths). With replace false an existing toPath
// is kept and the rename fails. why receives the reason of a failure.
bool RenameIntoPlace(const QString& fromPath, const QString& toPath, bool replace,
                     QString* why = nullptr);

class ImageDesc;

// While it is armed, a file is removed when the process is ended by SIGINT, SIGTERM or SIGHUP;
// the signal then ends the process as it would have. One at a time.
class TemporaryFileGuard
{
public:
    TemporaryFileGuard(); // makes the signals remove the armed file from now on
    ~TemporaryFileGuard() { Release(); }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    void Arm(const QByteArray& nativePath);
    // Stops guarding: the file has become the output, or is gone.
    void Release();
};

// Holds the ending signals back while it lives, so that a file can be created and armed with
// no moment in between at which a signal would leave it behind.
class EndingSignalsHeld
{
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};
