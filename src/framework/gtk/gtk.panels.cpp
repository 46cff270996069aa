/*
 * Shows the desktop's open or save file chooser for a PanelRequest and returns the chosen path.
 * GtkPanels::show builds a modal GtkFileChooserNative, parented to the application's last-focused
 * window when asked, and adds one filter per requested group with each extension made into a
 * case-insensitive glob. It then runs the dialog to completion and frees it; make_panels hands out
 * the class.
 */
#include <gtk/gtk.h>

#include <string>

#include "fw/gtk_panels.hpp"

namespace fw::gtk {

namespace {

// GTK's glob patterns are case-sensitive; "*.[pP][dD][fF]" admits "A.PDF"
// as the desktop's own panels would.
std::string case_blind_pattern(const std::string& extension) {
  // A bare "*" stays a full wildcard rather than "*.*". For example, "tar.gz" becomes
  // "*.[tT][aA][rR].[gG][zZ]".
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      // Glob metacharacters are escaped so that they match themselves.
      if (c == '[' || c == ']' || c == '*' || c == '?' || c == '\\') pattern += '\\';
      pattern += c;
      continue;
    }
    // ASCII letters differ only in bit 0x20, so 'Q' (0x51) gives 'q' (0x71) and 'Q' whichever case
    // came in.
    const char lower = static_cast<char>(c | 0x20);
    const char upper = static_cast<char>(c & ~0x20);
    pattern += '[';
    pattern += lower;
    pattern += upper;
    pattern += ']';
  }
  return pattern;
}

// GtkApplication's active window is the one that had the focus last: the
// window the user was working in when the page asked.
GtkWindow* parent_window() {
  GApplication* application = g_application_get_default();
  // Without a GtkApplication as default, the dialog gets no parent.
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  return gtk_application_get_active_window(GTK_APPLICATION(application));
}

class GtkPanels final : public Panels {
 public:
  std::optional<std::filesystem::path> show(const PanelRequest& request) override {
    const bool save = request.kind == PanelRequest::Kind::save_file;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : request.title.c_str(),
        request.parent ? parent_window() : nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    if (save) {
      // Only saves ask before replacing an existing file and take a suggested name.
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request.suggested_name.empty())
        gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
    if (request.start_folder)
      gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
    for (const auto& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const auto& extension : filter.extensions)
        gtk_file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
      gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the reference
    }

    std::optional<std::filesystem::path> chosen;
    // Blocks until the user answers; a cancel, or an accept that yields no filename, returns
    // nothing.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        chosen = std::filesystem::path(name);
        g_free(name);
      }
    }
    // Released only after the filename has been copied into the path.
    g_object_unref(dialog);
    return chosen;
  }
};

}  // namespace

std::unique_ptr<Panels> make_panels() { return std::make_unique<GtkPanels>(); }

}  // namespace fw::gtk
