#pragma once
// Copying or moving files dropped on the window into a folder, and undoing the last drop.
//
// Nothing is overwritten without asking: a name that exists is asked about through the message
// box layer with Replace (kIdYes), Skip (kIdNo, the default) and Cancel (stops the drop), and,
// when the drop may meet more such names, a check box that gives the answer for all of them
// (kIdChecked). Every file, link and folder is first written under a temporary name in the
// destination and renamed into place when complete, so a failed or cancelled copy leaves nothing
// behind. A folder is copied whole; dropped onto a folder of the same name it is merged, entry
// by entry. A move within one file system is a rename; across file systems it is a complete
// copy followed by the removal of the original. Symbolic links are copied as links. Problems are
// listed in one message at the end. Long operations show a cancellable progress dialog after a
// moment.
//
// UI thread only; the dialogs run modal loops.

#include "framework/types.h"

#include <QString>

#include <memory>

class PathList;
class QMimeData;
class QWidget;

enum class DropAction
{
    Copy, // the originals stay where they are
    Move, // the originals are taken away (Shift held while dropping)
};

// True when the data carries at least one local file: what the window accepts as a drop.
bool HasDroppedFiles(const QMimeData& data);
// Appends the data's local files, in drop order, as absolute paths without a trailing "/";
// names that are not UTF-8 keep their bytes. Returns how many were added.
qsizetype ReadDroppedPaths(const QMimeData& data, PathList& paths);

// What the program a drag comes from is told was done with its files. Vistrel copies or moves
// them itself, so the source must never remove anything: copying where the source offers it,
// otherwise a link, otherwise no action at all (Qt::IgnoreAction).
Qt::DropAction ReportedDropAction(Qt::DropActions offered);

class FileDropOperation
{
public:
    FileDropOperation();
    ~FileDropOperation();
    FileDropOperation(const FileDropOperation&) = delete;
    FileDropOperation& operator=(const FileDropOperation&) = delete;

    // Copies or moves every source into destinationFolder; questions, the progress dialog and
    // the closing list of problems have owner as parent. Returns true when anything in the file
    // system changed; such a drop becomes the one Undo reverses.
    bool Drop(const PathList& sources, const QString& destinationFolder, DropAction action,
              QWidget* owner);

    // Whether Undo can still reverse the last drop: it replaced nothing, and everything it
    // created is as it left it (same kind, size and modification time; a moved original's
    // place still free). Asked at every idle pass, it answers from its last look at the files
    // and looks again once that look is kUndoLookMs old; a drop whose walk takes long is looked
    // at less often, so that the walks take at most a thousandth of the time.
    bool CanUndo() const;
    static constexpr i64 kUndoLookMs = 3000;
    // The monotonic clock in milliseconds that times CanUndo's looks (tests step their own).
    using Clock = i64 (*)();
    void SetClock(Clock clock);
    // Removes the copies of the last drop, or moves its files back. When that is no longer
    // possible it says why and forgets the drop. Returns true when anything changed.
    bool Undo(QWidget* owner);
    // The folder the last drop went into; empty when there is nothing to undo.
    QString UndoFolder() const;

private:
    struct Record;
    std::unique_ptr<Record> m_record;
    Clock m_clock;
};
