// Shows one GTK save panel on the main thread, as the native plugin would,
// and prints the chosen path (or "cancelled"). Driven by xdotool in
// gtk_save_panel.sh.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <utility>

#include "fw/gtk_panels.hpp"

namespace {

using Job = std::pair<fw::Panels*, std::string>;

gboolean show_once(gpointer data) {
  auto* job = static_cast<Job*>(data);
  fw::PanelRequest request;
  request.kind = fw::PanelRequest::Kind::save_file;
  request.suggested_name = "보고서.hwpx";
  request.start_folder = job->second;
  request.filters.push_back({"HWPX", {"hwpx"}});
  auto chosen = job->first->show(request);
  std::printf("%s\n", chosen ? chosen->c_str() : "cancelled");
  std::fflush(stdout);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) return 2;
  auto panels = fw::gtk::make_panels();
  Job job{panels.get(), argv[1]};
  g_idle_add(show_once, &job);
  gtk_main();
  return 0;
}
