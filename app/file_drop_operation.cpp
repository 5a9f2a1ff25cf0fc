/*
 * Copies or moves dropped local paths into a folder with POSIX file calls, working on raw path
 * bytes and decoding them only for messages. Drop measures the work, then hands each path to a
 * Transfer. The Transfer resolves name clashes (merging folders, asking before replacing), shows
 * progress and collects problems into one report. It also lists every change as an UndoEntry
 * carrying stamps of what it left. FileDropOperation keeps that list as its Record. CanUndo
 * rechecks the stamps now and then, and Undo rechecks them again before reversing the entries in
 * opposite order; an undo consumes the record.
 */
#include "app/file_drop_operation.h"

#include "app/path_list.h"
#include "controls/message_box.h"
#include "controls/progress_window.h"
#include "framework/path.h"
#include "framework/temporary_file.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QProgressDialog>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Native paths are bytes; names shown to the user are decoded.
using NativePath = QByteArray;

QString Shown(const NativePath& path)
{
    return DecodeNativeName(path);
}

NativePath Join(const NativePath& folder, const NativePath& name)
{
    // Avoids a doubled slash when the folder is the root: "/" and "a" give "/a", while "/x" and
    // "a" give "/x/a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

NativePath Parent(const NativePath& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A slash at index 0 or no slash at all gives the root: "/a" gives "/", while "/a/b" gives
    // "/a".
    return slash <= 0 ? NativePath("/") : path.left(slash);
}

NativePath Name(const NativePath& path)
{
    // With no slash, lastIndexOf returns -1 and the whole path is the name. A path ending in a
    // slash gives an empty name, which Top rejects.
    return path.mid(path.lastIndexOf('/') + 1);
}

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Owns one file descriptor, closes it when destroyed and cannot be copied, so every early return
// in CopyFile closes what it opened.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }
    // Closes now, so that a late write error (a full disk, a network file system) is seen.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        // A descriptor already closed counts as a successful close.
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in a folder, sorted, without "." and "..". False when it cannot be read.
bool ListFolder(const NativePath& folder, std::vector<NativePath>& names)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.constData()));
    if (!dir) return false;
    // readdir returns null both at the end and on an error, so errno is zeroed before each call
    // and checked after the loop to tell the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0) return false;
    // Sorting gives the same order on every listing, which TakeStamps relies on so that two stamp
    // lists of an unchanged tree compare equal.
    std::sort(names.begin(), names.end());
    return true;
}

// Removes a file, link or whole folder; errno tells the first failure.
bool RemoveTree(const NativePath& path)
{
    struct stat st;
    // lstat does not follow links, so a link is unlinked itself and its target is left alone.
    if (::lstat(path.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.constData()) == 0;
    std::vector<NativePath> names;
    if (!ListFolder(path, names)) return false;
    bool removed = true;
    // The recursive call comes before "&& removed", so it still runs after an earlier failure and
    // every child is at least tried.
    for (const NativePath& name : names)
        removed = RemoveTree(Join(path, name)) && removed;
    return removed && ::rmdir(path.constData()) == 0;
}

// Renames without ever replacing what is at to; file systems without the flag get a check
// just before the rename.
bool RenameNoReplace(const NativePath& from, const NativePath& to)
{
    // Fails with EEXIST when "to" exists. Only when the call or flag is unsupported (EINVAL,
    // ENOSYS) does it fall back to lstat followed by a plain rename.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st;
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    // The same device and inode mean one file reached by two names, such as a hard link or the
    // same path.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What an entry the drop created looked like, so that undo can tell whether it was touched.
struct Stamp
{
    // The path below the stamped root ("" for the root itself, then "sub/file"), so the two lists
    // of one tree line up entry by entry.
    NativePath relative;
    // Only the file type bits; permission bits are not compared.
    mode_t type = 0;
    dev_t device = 0;
    ino_t inode = 0;
    i64 size = 0;
    i64 seconds = 0;
    i64 nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};
using Stamps = std::vector<Stamp>;

// Stamps of a file, link or whole folder tree; false when any part cannot be read.
bool TakeStamps(const NativePath& path, const NativePath& relative, Stamps& stamps)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return false;
    // The modification time is kept to the nanosecond, so a rewrite that keeps the size still
    // shows as a change where the file system stores that precision.
    stamps.push_back({relative, mode_t(st.st_mode & S_IFMT), st.st_dev, st.st_ino, i64(st.st_size),
                      i64(st.st_mtim.tv_sec), i64(st.st_mtim.tv_nsec)});
    if (!S_ISDIR(st.st_mode)) return true;
    std::vector<NativePath> names;
    if (!ListFolder(path, names)) return false;
    // The first entry that cannot be read ends the walk with false; the stamps gathered so far
    // stay in the list.
    for (const NativePath& name : names)
        if (!TakeStamps(Join(path, name), Join(relative, name), stamps)) return false;
    return true;
}

bool IsFolder(const NativePath& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const NativePath& path)
{
    struct stat st;
    // Any lstat error other than ENOENT (such as EACCES) counts as existing, so an entry that
    // cannot be checked is not taken to be free.
    return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

// True when folder is path itself or lies inside it (both resolved through links).
bool IsInside(const NativePath& folder, const NativePath& path)
{
    char* resolvedFolder = ::realpath(folder.constData(), nullptr);
    char* resolvedPath = ::realpath(path.constData(), nullptr);
    bool inside = false;
    if (resolvedFolder && resolvedPath) {
        const NativePath f(resolvedFolder), p(resolvedPath);
        // The added slash keeps name prefixes apart: with p "/a/b", "/a/bc" is not inside but
        // "/a/b/c" is. Unresolvable paths count as not inside.
        inside = f == p || f.startsWith(p.endsWith('/') ? p : p + '/');
    }
    std::free(resolvedFolder);
    std::free(resolvedPath);
    return inside;
}

// Work units of the progress dialog: bytes, plus a fixed share per entry so that many small
// files move the bar too.
constexpr u64 kEntryWork = 4096;

// An entry that cannot be read still counts kEntryWork. Only regular files add their byte size. A
// folder holding two 1000-byte files measures 4096 + 2 × (4096 + 1000) = 14288.
u64 MeasureWork(const NativePath& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) return kEntryWork;
    u64 work = kEntryWork + (S_ISREG(st.st_mode) ? u64(st.st_size) : 0);
    std::vector<NativePath> names;
    if (S_ISDIR(st.st_mode) && ListFolder(path, names))
        for (const NativePath& name : names)
            work += MeasureWork(Join(path, name));
    return work;
}

// One change of a drop, reversed by undo in the opposite order.
struct UndoEntry
{
    // Moved and Created entries are checked against their target's stamps; Removed entries are
    // checked by their origin being absent.
    enum class Kind
    {
        Created, // target was made by the drop: undo removes it
        Moved,   // origin was moved to target: undo moves it back
        Removed, // origin, an emptied folder of a merging move, was removed: undo makes it again
    };
    Kind kind;
    NativePath origin;
    NativePath target;
    mode_t mode = 0;
    // Empty when the stamps could not be taken; such an entry never counts as still as left, so it
    // blocks undo.
    Stamps stamps; // of target, just after the drop
};
} // namespace

// The last drop that changed anything. Replacing an existing file makes it permanently not
// undoable.
struct FileDropOperation::Record
{
    NativePath folder;
    std::vector<UndoEntry> entries;
    bool replacedAny = false;
    // CanUndo's last look at the files (the drop's own stamps are the first) and when, by the
    // operation's clock, the next one is due.
    mutable bool stillAsLeft = true;
    mutable i64 nextLook = 0;
};

namespace {
enum class Outcome
{
    Done,
    Skipped,
    Failed,
    Cancelled,
};

// Carries out one drop or one undo: the file system work, the questions, the progress and the
// list of problems.
class Transfer
{
public:
    // A total of at least 1 keeps Tick from dividing by zero when nothing measurable was dropped.
    Transfer(QWidget* owner, DropAction action, u64 totalWork)
        : m_owner(owner), m_action(action), m_totalWork(std::max<u64>(totalWork, 1))
    {
        m_progress = std::make_unique<ProgressWindow>(owner, kProgressSteps, kShowAfterMs);
        m_progress->Dialog().setLabelText(
            action == DropAction::Move ? QCoreApplication::translate("Drop", "Moving files...")
                                       : QCoreApplication::translate("Drop", "Copying files..."));
        m_progress->Dialog().setCancelButtonText(QCoreApplication::translate("Drop", "Cancel"));
    }
    // The progress window is closed even when the Transfer ends early.
    ~Transfer() { m_progress->Close(); }

    std::vector<UndoEntry>& Entries() { return m_entries; }
    bool ReplacedAny() const { return m_replacedAny; }
    bool Cancelled() const { return m_cancelled; }
    bool Changed() const { return !m_entries.empty() || m_replacedAny; }

    // A dropped path into folder. The progress bar reaches the end of its share afterwards.
    Outcome Item(const NativePath& source, const NativePath& folder, u64 work)
    {
        // After each item the bar jumps to the end of that item's measured share, so skipped,
        // failed or mis-measured items do not shift the items after them. Tick(0) redraws and
        // notices a cancel.
        const Outcome outcome = Top(source, folder);
        m_itemBase += work;
        m_done = m_itemBase;
        Tick(0);
        return outcome;
    }

    // Moves a file or folder of an earlier drop back to where it came from.
    Outcome MoveBack(const NativePath& from, const NativePath& to)
    {
        struct stat st;
        // Goes through MoveFresh with replace false, so moving back never overwrites something now
        // at the origin, and a move across file systems copies first.
        if (::lstat(from.constData(), &st) != 0) return Fail(from, errno);
        return MoveFresh(from, st, to, false);
    }

    void Note(const QString& text) { m_problems.append(text); }
    // Whether the question about an existing name offers its answer for all the others too
    // (a drop that can meet more than one).
    void OfferAnswerForAll(bool offer) { m_offerForAll = offer; }

    // Shows the problems collected, if any, in one message.
    void Report(const QString& heading)
    {
        // Nothing is shown when there were no problems.
        if (m_problems.isEmpty()) return;
        constexpr qsizetype kMaxListed = 12;
        // At most 12 problems are listed: 15 problems give 12 lines and "... and 3 more.".
        QStringList lines = m_problems.mid(0, kMaxListed);
        if (m_problems.size() > kMaxListed)
            lines.append(QCoreApplication::translate("Drop", "... and %n more.", nullptr,
                                                     int(m_problems.size() - kMaxListed)));
        // The progress window is closed first so that it does not stay up behind the message.
        m_progress->Close();
        ShowMessageText(m_owner, kMbOk | kMbIconWarning, QString(),
                        heading + QStringLiteral("\n\n") + lines.join(u'\n'));
    }

private:
    static constexpr int kProgressSteps = 1000;
    static constexpr int kShowAfterMs = 700;

    Outcome Top(const NativePath& source, const NativePath& folder)
    {
        const NativePath name = Name(source);
        struct stat st;
        // Rejects a path whose name is empty (such as "/") and any relative path.
        if (name.isEmpty() || !source.startsWith('/'))
            return Problem(QCoreApplication::translate("Drop", "\"%1\" cannot be dropped.")
                               .arg(Shown(source)));
        if (::lstat(source.constData(), &st) != 0) return Fail(source, errno);
        // A folder cannot be dropped into itself or below itself: dropping "/a" into "/a/b" is
        // refused here.
        if (S_ISDIR(st.st_mode) && IsInside(folder, source))
            return Problem(
                QCoreApplication::translate("Drop", "\"%1\" cannot go into a folder inside it.")
                    .arg(Shown(source)));
        return Entry(source, st, folder, name);
    }

    // source onto folder/name: a fresh name is copied or moved, a folder onto a folder merges,
    // any other existing name is asked about.
    Outcome Entry(const NativePath& source, const struct stat& st, const NativePath& folder,
                  const NativePath& name)
    {
        const NativePath target = Join(folder, name);
        struct stat existing;
        // A name that does not exist yet gets a plain copy or move; any other lstat error is a
        // problem.
        if (::lstat(target.constData(), &existing) != 0) {
            if (errno != ENOENT) return Fail(target, errno);
            return Fresh(source, st, target, false);
        }
        // Moving a file onto itself is skipped silently, while copying it onto itself is reported.
        if (SameFile(st, existing)) {
            if (m_action == DropAction::Move) return Outcome::Skipped;
            return Problem(QCoreApplication::translate("Drop", "\"%1\" is already in this folder.")
                               .arg(Shown(name)));
        }
        // Two folders merge entry by entry. A folder against a non-folder is refused rather than
        // asked about.
        if (S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode)) return Merge(source, target);
        if (S_ISDIR(st.st_mode) || S_ISDIR(existing.st_mode))
            return Problem(QCoreApplication::translate(
                               "Drop", "\"%1\" cannot replace \"%2\": only one is a folder.")
                               .arg(Shown(source), Shown(target)));
        // Cancel ends the whole drop, not just this name.
        const int answer = AskReplace(target);
        if (answer == kIdCancel) {
            m_cancelled = true;
            return Outcome::Cancelled;
        }
        if (answer != kIdYes) return Outcome::Skipped;
        return Fresh(source, st, target, true);
    }

    // Replace (kIdYes), Skip (kIdNo) or Cancel; Skip is the default, so that Enter keeps what
    // is there. An answer given for all other names is not asked again.
    int AskReplace(const NativePath& target)
    {
        // A remembered answer of Replace or Skip for all applies without asking.
        if (m_answerForAll != 0) return m_answerForAll;
        MessageRequest question;
        question.owner = m_owner;
        question.type = kMbYesNoCancel | kMbIconQuestion;
        question.text = QCoreApplication::translate("Drop", "\"%1\" already exists in %2.\n\n"
                                                            "Replace it with the dropped file, "
                                                            "or skip the dropped file?")
                            .arg(Shown(Name(target)), Shown(Parent(target)));
        question.buttonTexts = {{kIdYes, QCoreApplication::translate("Drop", "&Replace")},
                                {kIdNo, QCoreApplication::translate("Drop", "&Skip")},
                                {kIdCancel, QCoreApplication::translate("Drop", "Cancel")}};
        question.defaultButton = kIdNo;
        if (m_offerForAll)
            question.checkBoxText = QCoreApplication::translate(
                "Drop", "Do the same for &all other files that already exist");
        const int answer = ShowMessageRequest(question);
        // The dialog result carries the check box as the kIdChecked bit alongside the button.
        // Cancel is never remembered, even when the box is ticked.
        const int button = answer & ~kIdChecked;
        if ((answer & kIdChecked) && button != kIdCancel) m_answerForAll = button;
        return button;
    }

    Outcome Merge(const NativePath& source, const NativePath& target)
    {
        std::vector<NativePath> names;
        // Each child goes through Entry, so nested folders merge recursively and every clash
        // inside is handled the same way.
        if (!ListFolder(source, names)) return Fail(source, errno);
        bool changed = false, complete = true;
        for (const NativePath& name : names) {
            const NativePath child = Join(source, name);
            struct stat st;
            Outcome outcome = ::lstat(child.constData(), &st) == 0 ? Entry(child, st, target, name)
                                                                   : Fail(child, errno);
            changed = changed || outcome == Outcome::Done;
            complete = complete && outcome == Outcome::Done;
            // A cancel returns at once, leaving the source folder and its remaining children in
            // place.
            if (outcome == Outcome::Cancelled) return outcome;
        }
        // A merging move removes the source folder only when every child was Done. The folder's
        // mode is recorded as a Removed entry so undo can make it again; a failed removal is only
        // listed.
        if (m_action == DropAction::Move && complete) {
            struct stat st;
            if (::lstat(source.constData(), &st) == 0 && ::rmdir(source.constData()) == 0)
                m_entries.push_back({UndoEntry::Kind::Removed, source, {}, st.st_mode, {}});
            else
                Fail(source, errno);
        }
        // Done when at least one child was carried over, even if others failed.
        return changed ? Outcome::Done : Outcome::Skipped;
    }

    Outcome Fresh(const NativePath& source, const struct stat& st, const NativePath& target,
                  bool replace)
    {
        return m_action == DropAction::Move ? MoveFresh(source, st, target, replace)
                                            : CopyFresh(source, st, target, replace);
    }

    Outcome CopyFresh(const NativePath& source, const struct stat& st, const NativePath& target,
                      bool replace)
    {
        NativePath temp;
        // Copies under a temporary name in the target's folder and then renames, so the target
        // name never holds a partial copy. The temporary copy is removed if placing it fails.
        if (!CopyToTemp(source, st, Parent(target), temp)) return Stopped(source);
        if (!Place(temp, target, replace)) {
            const int error = errno;
            RemoveTree(temp);
            return Fail(target, error);
        }
        // A replacing copy is still recorded, which sets replacedAny and so turns undo off for the
        // whole drop.
        Record(UndoEntry::Kind::Created, {}, target, replace);
        return Outcome::Done;
    }

    Outcome MoveFresh(const NativePath& source, const struct stat& st, const NativePath& target,
                      bool replace)
    {
        // A rename is tried first. Only EXDEV (a different file system) falls back to copying.
        if (Place(source, target, replace)) {
            Record(UndoEntry::Kind::Moved, source, target, replace);
            return Outcome::Done;
        }
        if (errno != EXDEV) return Fail(source, errno);
        // Another file system: a complete copy first, the original goes only after it.
        NativePath temp;
        if (!CopyToTemp(source, st, Parent(target), temp)) return Stopped(source);
        if (!Place(temp, target, replace)) {
            const int error = errno;
            RemoveTree(temp);
            return Fail(target, error);
        }
        // When the original cannot be fully removed, the copy is recorded as Created, so undo
        // deletes only the copy and leaves whatever remains of the original.
        if (!RemoveTree(source)) {
            const int error = errno;
            Record(UndoEntry::Kind::Created, {}, target, replace);
            return Problem(QCoreApplication::translate(
                               "Drop", "\"%1\" was copied, but the original could not be "
                                       "removed: %2")
                               .arg(Shown(source), ErrorText(error)));
        }
        Record(UndoEntry::Kind::Moved, source, target, replace);
        return Outcome::Done;
    }

    static bool Place(const NativePath& from, const NativePath& to, bool replace)
    {
        // A replacing place uses plain rename, which overwrites the target; otherwise the existing
        // target is kept and the call fails.
        return replace ? ::rename(from.constData(), to.constData()) == 0
                       : RenameNoReplace(from, to);
    }

    void Record(UndoEntry::Kind kind, const NativePath& origin, const NativePath& target,
                bool replaced)
    {
        UndoEntry entry{kind, origin, target, 0, {}};
        // Stamps are taken right after the change. Unreadable ones are cleared so that StillAsLeft
        // treats the entry as changed.
        if (!TakeStamps(target, {}, entry.stamps)) entry.stamps.clear();
        m_entries.push_back(std::move(entry));
        m_replacedAny = m_replacedAny || replaced;
    }

    // Copies source under a fresh temporary name in folder; on failure nothing is left.
    bool CopyToTemp(const NativePath& source, const struct stat& st, const NativePath& folder,
                    NativePath& temp)
    {
        // Up to 64 fresh names are tried, but only when the copy failed because that temporary
        // name itself already existed.
        for (int attempt = 0; attempt < 64; ++attempt) {
            temp = Join(folder, TemporaryNativeName(Name(source)));
            m_error = 0;
            m_errorPath.clear();
            if (CopyNode(source, st, temp)) return true;
            // Only a temporary name that is taken is worth another try.
            if (m_error != EEXIST || m_errorPath != temp) return false;
        }
        return false;
    }

    // Copies source to dest, a name that must not exist yet. On failure dest is removed and
    // m_error / m_errorPath tell why (or m_cancelled is set).
    bool CopyNode(const NativePath& source, const struct stat& st, const NativePath& dest)
    {
        bool copied = false;
        if (S_ISREG(st.st_mode))
            copied = CopyFile(source, st, dest);
        else if (S_ISDIR(st.st_mode))
            copied = CopyFolder(source, st, dest);
        else if (S_ISLNK(st.st_mode))
            copied = CopyLink(source, dest);
        else
            SetError(source, ENOTSUP);
        // On failure the partial result is removed, except when the failure was that dest already
        // existed, since that entry was not made here.
        if (!copied && !(m_error == EEXIST && m_errorPath == dest)) RemoveTree(dest);
        return copied;
    }

    bool CopyLink(const NativePath& source, const NativePath& dest)
    {
        std::vector<char> text(4096);
        // One byte is kept free for the terminating zero, which readlink does not write.
        const ssize_t length = ::readlink(source.constData(), text.data(), text.size() - 1);
        if (length < 0) return SetError(source, errno);
        text[size_t(length)] = 0;
        if (::symlink(text.data(), dest.constData()) != 0) return SetError(dest, errno);
        Tick(kEntryWork);
        return true;
    }

    bool CopyFolder(const NativePath& source, const struct stat& st, const NativePath& dest)
    {
        // The folder is created as 0700 so its children can be written into it. The source mode is
        // applied only after they are copied, and the times last, since adding children changes
        // the folder's modification time.
        if (::mkdir(dest.constData(), 0700) != 0) return SetError(dest, errno);
        std::vector<NativePath> names;
        if (!ListFolder(source, names)) return SetError(source, errno);
        for (const NativePath& name : names) {
            const NativePath child = Join(source, name);
            struct stat childSt;
            if (::lstat(child.constData(), &childSt) != 0) return SetError(child, errno);
            if (!CopyNode(child, childSt, Join(dest, name))) return false;
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::chmod(dest.constData(), st.st_mode & 07777) != 0) return SetError(dest, errno);
        ::utimensat(AT_FDCWD, dest.constData(), times, AT_SYMLINK_NOFOLLOW);
        Tick(kEntryWork);
        return true;
    }

    bool CopyFile(const NativePath& source, const struct stat& st, const NativePath& dest)
    {
        // Non-blocking, so that a special file swapped in after lstat cannot hang the open.
        UniqueFd in(::open(source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened;
        // fstat checks the opened descriptor, so the type test applies to what was actually opened
        // and not to what lstat saw.
        if (in.Get() < 0 || ::fstat(in.Get(), &opened) != 0) return SetError(source, errno);
        if (!S_ISREG(opened.st_mode)) return SetError(source, ENOTSUP);
        ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
        // O_EXCL makes an existing dest fail with EEXIST, which CopyToTemp retries with another
        // name. The 0600 mode lasts until fchmod.
        UniqueFd out(
            ::open(dest.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.Get() < 0) return SetError(dest, errno);
        constexpr size_t kChunk = size_t(1) << 20;
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
        if (!buffer) return SetError(dest, ENOMEM);
        for (;;) {
            const ssize_t got = ::read(in.Get(), buffer.get(), kChunk);
            // A read interrupted by a signal is simply repeated.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return SetError(source, errno);
            if (got == 0) break;
            // write may put fewer bytes than asked, so it loops until the whole chunk is out.
            for (ssize_t written = 0; written < got;) {
                const ssize_t put =
                    ::write(out.Get(), buffer.get() + written, size_t(got - written));
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) return SetError(dest, errno);
                written += put;
            }
            // Ticks after every chunk, so a cancel stops a large file within one chunk.
            if (!Tick(u64(got))) return false;
        }
        const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
        if (::fchmod(out.Get(), st.st_mode & 07777) != 0) return SetError(dest, errno);
        ::futimens(out.Get(), times);
        // Closing is checked because some write errors only show up at close.
        if (!out.Close()) return SetError(dest, errno);
        return Tick(kEntryWork);
    }

    // Advances the progress bar; false when the user cancelled.
    bool Tick(u64 work)
    {
        m_done += work;
        // Scales the work done to 0 to 1000 steps: with 8192 total and 4096 done the bar shows
        // 500. Work beyond the total is capped at the end.
        const u64 step = std::min<u64>(m_done, m_totalWork) * kProgressSteps / m_totalWork;
        m_progress->SetValue(int(step));
        if (m_progress->Dialog().wasCanceled()) {
            m_cancelled = true;
            m_error = ECANCELED;
            return false;
        }
        return true;
    }

    bool SetError(const NativePath& path, int error)
    {
        m_error = error;
        m_errorPath = path;
        return false;
    }

    // After a failed copy: cancelled, or a problem to list.
    Outcome Stopped(const NativePath& source)
    {
        // The error is ENOTSUP for special files, which get their own wording; m_errorPath names
        // the failing entry inside a folder when there is one.
        if (m_cancelled) return Outcome::Cancelled;
        const QString what = m_error == ENOTSUP
                                 ? QCoreApplication::translate("Drop", "not a file or folder")
                                 : ErrorText(m_error);
        const NativePath where = m_errorPath.isEmpty() ? source : m_errorPath;
        return Problem(QCoreApplication::translate("Drop", "\"%1\" was not copied (%2: %3).")
                           .arg(Shown(Name(source)), Shown(where), what));
    }

    Outcome Fail(const NativePath& path, int error)
    {
        return Problem(QStringLiteral("%1: %2").arg(Shown(path), ErrorText(error)));
    }

    Outcome Problem(const QString& text)
    {
        m_problems.append(text);
        return Outcome::Failed;
    }

    QWidget* m_owner;
    DropAction m_action;
    std::unique_ptr<ProgressWindow> m_progress;
    u64 m_totalWork;
    u64 m_done = 0;
    u64 m_itemBase = 0;
    bool m_cancelled = false;
    bool m_offerForAll = false;
    int m_answerForAll = 0; // kIdYes or kIdNo once given for all, 0 before
    bool m_replacedAny = false;
    int m_error = 0;
    NativePath m_errorPath;
    QStringList m_problems;
    std::vector<UndoEntry> m_entries;
};

// Whether an entry of the last drop is still as the drop left it; names the first that is not.
bool StillAsLeft(const UndoEntry& entry, NativePath& changed)
{
    // A removed folder is still as left only while nothing exists at its origin.
    if (entry.kind == UndoEntry::Kind::Removed) {
        changed = entry.origin;
        return !Exists(entry.origin);
    }
    changed = entry.target;
    Stamps now;
    // The target's tree must stamp exactly as it did after the drop, with the same entries, types,
    // inodes, sizes and times.
    if (entry.stamps.empty() || !TakeStamps(entry.target, {}, now) || now != entry.stamps)
        return false;
    // A moved entry also needs its origin still free, or moving it back would have nowhere to go.
    if (entry.kind == UndoEntry::Kind::Moved && Exists(entry.origin)) {
        changed = entry.origin;
        return false;
    }
    return true;
}

bool RecordStillAsLeft(const std::vector<UndoEntry>& entries, NativePath& changed)
{
    // Stops at the first changed entry, whose path is left in "changed".
    for (const UndoEntry& entry : entries)
        if (!StillAsLeft(entry, changed)) return false;
    return true;
}

i64 MonotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

NativePath CleanNative(const QString& path)
{
    NativePath native = EncodeNativeName(path);
    // Strips trailing slashes but keeps the root: "/a//" becomes "/a" and "/" stays "/".
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    return native;
}
} // namespace

bool HasDroppedFiles(const QMimeData& data)
{
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

qsizetype ReadDroppedPaths(const QMimeData& data, PathList& paths)
{
    qsizetype added = 0;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        // The percent-encoded path keeps the name's bytes, UTF-8 or not.
        NativePath native =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        // Trailing slashes are stripped as in CleanNative, and only absolute paths are offered to
        // the list; the count covers only those the list accepts.
        while (native.size() > 1 && native.endsWith('/'))
            native.chop(1);
        if (native.startsWith('/') && paths.Add(DecodeNativeName(native))) ++added;
    }
    return added;
}

Qt::DropAction ReportedDropAction(Qt::DropActions offered)
{
    // Copy is preferred over link; with neither offered the drop is ignored.
    if (offered & Qt::CopyAction) return Qt::CopyAction;
    if (offered & Qt::LinkAction) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

FileDropOperation::FileDropOperation() : m_clock(&MonotonicMs) {}
FileDropOperation::~FileDropOperation() = default;

bool FileDropOperation::Drop(const PathList& sources, const QString& destinationFolder,
                             DropAction action, QWidget* owner)
{
    const NativePath folder = CleanNative(destinationFolder);
    struct stat st;
    // stat follows links, so a link to a folder is accepted as the destination.
    const int error = ::stat(folder.constData(), &st) != 0 ? errno
                      : S_ISDIR(st.st_mode)                ? 0
                                                           : ENOTDIR;
    if (error != 0) {
        ShowMessageText(owner, kMbOk | kMbIconError, QString(),
                        QCoreApplication::translate("Drop", "Cannot drop into %1: %2")
                            .arg(destinationFolder, ErrorText(error)));
        return false;
    }
    std::vector<NativePath> paths;
    std::vector<u64> work;
    u64 totalWork = 0;
    for (const QString& source : sources.Strings()) {
        paths.push_back(CleanNative(source));
        // Every source is measured before anything moves, so the bar has its total from the start.
        work.push_back(MeasureWork(paths.back()));
        totalWork += work.back();
    }
    Transfer transfer(owner, action, totalWork);
    // The "for all" box is offered only when more than one name can clash: several sources, or one
    // folder whose merge may meet many names.
    transfer.OfferAnswerForAll(paths.size() > 1 || (paths.size() == 1 && IsFolder(paths[0])));
    for (size_t i = 0; i < paths.size(); ++i)
        if (transfer.Item(paths[i], folder, work[i]) == Outcome::Cancelled) break;
    transfer.Report(action == DropAction::Move
                        ? QCoreApplication::translate("Drop", "Some files were not moved.")
                        : QCoreApplication::translate("Drop", "Some files were not copied."));
    // A drop that changed nothing leaves the earlier record, so the earlier drop stays undoable.
    if (!transfer.Changed()) return false;
    auto record = std::make_unique<Record>();
    record->folder = folder;
    record->replacedAny = transfer.ReplacedAny();
    record->entries = std::move(transfer.Entries());
    // The first look is skipped until kUndoLookMs have passed, since the drop's own stamps are
    // fresh.
    record->nextLook = m_clock() + kUndoLookMs;
    m_record = std::move(record);
    return true;
}

bool FileDropOperation::CanUndo() const
{
    // A drop that replaced anything is never undoable.
    if (!m_record || m_record->replacedAny) return false;
    // Between looks the cached answer is returned without touching the files.
    if (m_clock() < m_record->nextLook) return m_record->stillAsLeft;
    // Undo looks at the files itself before it touches anything, so an answer a few seconds
    // old only delays when the command turns off.
    constexpr i64 kWalkShare = 1000;
    const i64 start = m_clock();
    NativePath changed;
    m_record->stillAsLeft = RecordStillAsLeft(m_record->entries, changed);
    const i64 end = m_clock();
    // The next look waits at least 1000 times as long as this walk took: a 5 ms walk waits at
    // least 5000 ms, or kUndoLookMs if that is longer.
    m_record->nextLook = end + std::max(kUndoLookMs, (end - start) * kWalkShare);
    return m_record->stillAsLeft;
}

void FileDropOperation::SetClock(Clock clock)
{
    // A null clock restores the steady clock.
    m_clock = clock ? clock : &MonotonicMs;
}

QString FileDropOperation::UndoFolder() const
{
    return m_record ? DecodeNativeName(m_record->folder) : QString();
}

bool FileDropOperation::Undo(QWidget* owner)
{
    if (!m_record) return false;
    // The record is taken out first, so any call to Undo uses it up, even when the undo refuses or
    // fails.
    const std::unique_ptr<Record> record = std::move(m_record);
    NativePath changed;
    if (record->replacedAny) {
        ShowMessageText(owner, kMbOk | kMbIconWarning, QString(),
                        QCoreApplication::translate(
                            "Drop", "The last drop replaced files and cannot be undone."));
        return false;
    }
    // The files are rechecked here rather than trusting CanUndo's cached answer.
    if (!RecordStillAsLeft(record->entries, changed)) {
        ShowMessageText(owner, kMbOk | kMbIconWarning, QString(),
                        QCoreApplication::translate("Drop", "The last drop can no longer be "
                                                            "undone: %1 has changed since.")
                            .arg(Shown(changed)));
        return false;
    }
    u64 totalWork = 0;
    for (const UndoEntry& entry : record->entries)
        if (entry.kind == UndoEntry::Kind::Moved) totalWork += MeasureWork(entry.target);
    Transfer transfer(owner, DropAction::Move, totalWork);
    bool changedAny = false;
    // Reverse order matters for a merging move: the source folder's Removed entry comes after its
    // children's moves, so undo makes the folder again before moving them back into it.
    for (auto entry = record->entries.rbegin(); entry != record->entries.rend(); ++entry) {
        bool done = false;
        switch (entry->kind) {
        case UndoEntry::Kind::Created:
            done = RemoveTree(entry->target);
            if (!done)
                transfer.Note(Shown(entry->target) + QStringLiteral(": ") + ErrorText(errno));
            break;
        case UndoEntry::Kind::Removed:
            // Recreates the folder with the permission bits it had when it was removed.
            done = ::mkdir(entry->origin.constData(), entry->mode & 07777) == 0;
            if (!done)
                transfer.Note(Shown(entry->origin) + QStringLiteral(": ") + ErrorText(errno));
            break;
        case UndoEntry::Kind::Moved:
            done = transfer.MoveBack(entry->target, entry->origin) == Outcome::Done;
            break;
        }
        changedAny = changedAny || done;
        // A cancel during a move back stops the remaining entries; what was already undone stays
        // undone.
        if (transfer.Cancelled()) break;
    }
    transfer.Report(QCoreApplication::translate("Drop", "The last drop was not fully undone."));
    return changedAny;
}
