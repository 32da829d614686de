// File associations: the editor as the program that opens files of chosen
// extensions in the user's desktop, and releasing them again.
//
// The desktop's association machinery, per user:
// - the extension's MIME type, from the shared MIME database (the globs2
//   files of $XDG_DATA_HOME/mime and $XDG_DATA_DIRS/*/mime). An extension the
//   database does not know gets a type of the editor's own,
//   "text/x-inkoralm-<ext>", declared in the package
//   $XDG_DATA_HOME/mime/packages/inkoralm-<ext>.xml (then update-mime-database);
// - the edit verb: the user's desktop file
//   $XDG_DATA_HOME/applications/inkoralm.desktop lists the type in MimeType;
// - the default verb: the type's default application in mimeapps.list is
//   inkoralm.desktop (set with xdg-mime; read from the mimeapps.list files in
//   the order xdg-mime reads them; cleared from $XDG_CONFIG_HOME/mimeapps.list).
// There is no print verb here: its state bit is never set, and removing it
// does nothing.
//
// State bits of an extension: 1 the edit verb, 2 the print verb, 4 the
// editor is the default. Failures raise kw::Exception
// "Unable to open Registry Key <file>" or "Unable to delete Registry Key <file>"
// and stop the operation, keeping what was already written.
#pragma once

#include <string>
#include <vector>

namespace inkora {

constexpr int ASSOC_EDIT_VERB = 1;
constexpr int ASSOC_PRINT_VERB = 2;
constexpr int ASSOC_DEFAULT_VERB = 4;
enum TAssocVerb { avEdit, avPrint };

constexpr const char* ASSOC_DESKTOP_ID = "inkoralm.desktop";

class TAssocItem {
public:
    TAssocItem() = default;
    explicit TAssocItem(const std::string& extension) { SetExtension(extension); }
    // The extension with its leading dot ("" when cleared).
    const std::string& Extension() const { return m_extension; }
    // Stores the text with one leading "." (added when missing); empty clears.
    void SetExtension(const std::string& extension);

private:
    std::string m_extension;
};

// The folders the association files live in.
struct TAssocPlaces {
    std::string DataHome;                 // $XDG_DATA_HOME or ~/.local/share
    std::vector<std::string> DataDirs;    // $XDG_DATA_DIRS or /usr/local/share:/usr/share
    std::string ConfigHome;               // $XDG_CONFIG_HOME or ~/.config
    std::vector<std::string> ConfigDirs;  // $XDG_CONFIG_DIRS or /etc/xdg
    std::vector<std::string> Desktops;    // $XDG_CURRENT_DESKTOP, lower case
    std::string ProgramPath;              // the editor's executable
    static TAssocPlaces FromEnvironment();
};

class TAssoc {
public:
    explicit TAssoc(TAssocPlaces places = TAssocPlaces::FromEnvironment());

    // The caption of the editor's verb (the desktop file's comment).
    std::string EditCaption = "&Open with Inkora (LM Edition)";

    int GetAssociation(const TAssocItem& item) const;
    void SetVerb(const TAssocItem& item);
    void RemoveVerb(const TAssocItem& item, TAssocVerb verb);
    void SetDefaultVerb(const TAssocItem& item, bool set);
    void SetAssociation(const TAssocItem& item, int state);
    bool IsVerbRegistered(const TAssocItem& item, TAssocVerb verb) const;
    bool HasAnyVerb(const TAssocItem& item) const;
    bool IsAssociated(const std::string& extension) const;
    // Tells the desktop that associations changed (update-desktop-database).
    void NotifyShell() const;

    // The extension's MIME type ("" when none is known).
    std::string MimeTypeOf(const TAssocItem& item) const;
    std::string DesktopFilePath() const;
    // The types the desktop file lists.
    std::vector<std::string> DesktopMimeTypes() const;
    // The default application of a type ("" when none).
    std::string DefaultApplication(const std::string& mimeType) const;
    const TAssocPlaces& Places() const { return m_places; }

private:
    std::string PackagePath(const TAssocItem& item) const;
    std::string OwnMimeType(const TAssocItem& item) const;
    void WriteDesktopFile(const std::vector<std::string>& mimeTypes) const;
    void UpdateMimeDatabase() const;

    TAssocPlaces m_places;
};

// The global instance, created when the program starts.
extern TAssoc* Assoc;
// The extension gets the edit and default verbs (on) or loses them (off).
void SetExtensionAssociated(const std::string& extension, bool associated);
bool IsExtensionAssociated(const std::string& extension);
void NotifyAssociationsChanged();

// One row of the associations dialog.
struct TAssociationRow {
    std::string Extension;  // ".lms"
    std::string Language;   // the filter entry's description up to its first "("
};

// The rows of a dialog filter ("description|masks|description|masks...",
// masks separated by ";"): one per mask, the mask without its first
// character as the extension. An extension listed by two languages gives two rows.
std::vector<TAssociationRow> AssociationRows(const std::string& filter);

// The Exec line of a desktop file for a program: the path, quoted and
// escaped as the desktop-entry rules ask when it needs it, then " %F".
std::string DesktopExecLine(const std::string& programPath);

}  // namespace inkora
