/*
 * Keeps a table of command texts, each holding a status-bar prompt and, after a line feed, a
 * tool-tip. It registers the table once with the string table and splits a looked-up entry into
 * its two parts. Every lookup registers the table itself, so callers need no earlier setup call.
 */
#include "app/command_strings.h"

#include "controls/command_ids.h"
#include "controls/string_table.h"

namespace {
// Each entry is keyed by a command identifier. The text before the first line feed is the prompt
// and the rest is the tip, so an entry holding a line feed inside its prompt would split at the
// wrong place.
constexpr StringResource kCommandStrings[] = {
    {cmd::kConvert, "Convert selected image(s)\nConvert"},
    {cmd::kTransparencyBlack, "Show transparency.\nShow transparency (checkerboard, black first)"},
    {cmd::kBorderBox, "Change image border type\nBorder type"},
    // The image toolbar: each button's tip tells it from its neighbours (the two fit buttons
    // and the two checkerboards look alike).
    {cmd::kFitOutward, "Fit the image to the pane; choose again for free zoom\nFit to pane"},
    {cmd::kFitInward,
     "Fit the image to the pane, as the other fit button does; choose again for free zoom\n"
     "Fit to pane (alternative)"},
    {cmd::kZoomIn, "Zoom in to twice the size\nZoom in"},
    {cmd::kZoomOut, "Zoom out to half the size\nZoom out"},
    {cmd::kActualSize, "Show the image at its actual size\nActual size"},
    {cmd::kZoomBox, "Choose the zoom\nZoom"},
    {cmd::kFlipHorizontally, "Mirror the image left to right\nFlip horizontally"},
    {cmd::kFlipVertically, "Mirror the image top to bottom\nFlip vertically"},
    {cmd::kRotateLeft, "Turn the image a quarter turn to the left\nRotate left"},
    {cmd::kRotateRight, "Turn the image a quarter turn to the right\nRotate right"},
    {cmd::kTransparencyWhite,
     "Show transparency, the checkerboard's colours swapped.\n"
     "Show transparency (checkerboard, white first)"},
    {cmd::kSmoothScaling,
     "Average the pixels of a picture shown smaller than its size instead of picking some\n"
     "Smooth scaling"},
    {cmd::kChannelRgba, "Show the colours and, with the checkerboard, the transparency\nRGBA"},
    {cmd::kChannelRgb, "Show the colours, ignoring alpha\nRGB"},
    {cmd::kChannelRed, "Show the red channel alone, as grey\nRed channel"},
    {cmd::kChannelGreen, "Show the green channel alone, as grey\nGreen channel"},
    {cmd::kChannelBlue, "Show the blue channel alone, as grey\nBlue channel"},
    {cmd::kChannelAlpha, "Show the alpha channel alone, as grey\nAlpha channel"},
    {cmd::kNextLevel, "Show the next mip level of the texture\nNext level"},
    {cmd::kPrevLevel, "Show the previous mip level of the texture\nPrevious level"},
    {cmd::kNextFrame, "Show the next face, slice or page\nNext face or page"},
    {cmd::kPrevFrame, "Show the previous face, slice or page\nPrevious face or page"},
    {cmd::kReread, "Refresh view\nRefresh"},
    {cmd::kChangeDirectory, "Change directory\nChange directory"},
    {cmd::kAbout, "Show the program's name and version\nAbout"},
    // The framework's own commands.
    {cmd::kFileSave, "Save the active document\nSave"},
    {cmd::kPrint, "Print the active document\nPrint"},
    {cmd::kCopy, "Copy the selection to the clipboard\nCopy"},
    {cmd::kCut, "Cut the selection to the clipboard\nCut"},
    {cmd::kPaste, "Insert the clipboard's contents\nPaste"},
    {cmd::kUndo, "Undo the last action\nUndo"},
    {cmd::kExit, "Quit the program\nExit"},
    {cmd::kNextPane, "Switch to the next window pane\nNext pane"},
    {cmd::kPrevPane, "Switch back to the previous window pane\nPrevious pane"},
    {cmd::kViewToolbar, "Show or hide the toolbar\nToggle toolbar"},
    {cmd::kViewStatusBar, "Show or hide the status bar\nToggle status bar"},
};

QString Part(u32 id, int index)
{
    // Registering here lets CommandPrompt and CommandTip work even when RegisterCommandStrings was
    // never called; after the first time it returns at once.
    RegisterCommandStrings();
    const QString entry = LoadResString(id);
    const qsizetype feed = entry.indexOf(u'\n');
    // For the zoom-in entry, index 0 gives "Zoom in to twice the size" and index 1 gives "Zoom
    // in". An entry without a line feed is all prompt with an empty tip, and any index other than
    // 0 is treated as the tip.
    if (index == 0) return feed < 0 ? entry : entry.left(feed);
    return feed < 0 ? QString() : entry.mid(feed + 1);
}
} // namespace

void RegisterCommandStrings()
{
    // The static flag keeps the table from being registered more than once, however many lookups
    // run.
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterStrings(kCommandStrings);
}

QString CommandPrompt(u32 id)
{
    return Part(id, 0);
}

QString CommandTip(u32 id)
{
    return Part(id, 1);
}
