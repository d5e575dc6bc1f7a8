/*
 * Reads another process's windows over the accessibility bus and copies names, roles, text,
 * selections and table cells into plain structs, so no libatspi object reaches a caller. The
 * address is fetched from the session bus over a private D-Bus connection, connect hands it to
 * libatspi, and the reads then run against that bus. Both reads go through withApplication, which
 * polls for the application of a process id and its windows and passes the top windows to a
 * callback. A callback that answers false is asked again until the deadline. Built without
 * STOWBOOK_HAVE_ATSPI, the same functions exist but report failure.
 */
#include "AtspiReader.h"

#ifdef STOWBOOK_HAVE_ATSPI

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace atspireader {

namespace {

// Lets a Ref own one GObject reference and drop it on every way out. Put in only a pointer whose
// reference is yours to give up, as the calls below do; a borrowed one would be released twice.
struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using Ref = std::unique_ptr<AtspiAccessible, Unref>;

// A string libatspi hands over, taken and freed; an error counts as empty.
std::string take(gchar* s, GError* error) {
  if (error) g_error_free(error);
  // A failed call can leave s null, and std::string must not be built from null. g_free accepts
  // null, so it needs no check.
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

std::string nameOf(AtspiAccessible* a) {
  GError* e = nullptr;
  gchar* s = atspi_accessible_get_name(a, &e);
  return take(s, e);
}

// A failed query frees its error and passes on the role the library returned, so callers cannot
// tell a failure from a real role.
AtspiRole roleOf(AtspiAccessible* a) {
  GError* e = nullptr;
  const AtspiRole role = atspi_accessible_get_role(a, &e);
  if (e) g_error_free(e);
  return role;
}

// Keeps the children's order but leaves out those that cannot be fetched, for example when one
// vanishes between the count and the fetch. A position in the result is therefore not always the
// child's index. A failed count gives an empty list.
std::vector<Ref> childrenOf(AtspiAccessible* a) {
  GError* e = nullptr;
  const gint n = atspi_accessible_get_child_count(a, &e);
  std::vector<Ref> out;
  if (e) {
    g_error_free(e);
    return out;
  }
  for (gint i = 0; i < n; ++i) {
    GError* ce = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, &ce);
    if (ce) g_error_free(ce);
    if (child) out.emplace_back(child);
  }
  return out;
}

// Lets libatspi take the signals queued for it (an application that came or went).
void pump() {
  // FALSE keeps an iteration from waiting, so the loop ends as soon as nothing is pending.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

ComboBox readBox(AtspiAccessible* box, const std::string& window) {
  ComboBox c;
  c.window = window;
  c.name = nameOf(box);
  GError* e = nullptr;
  gchar* d = atspi_accessible_get_description(box, &e);
  c.description = take(d, e);

  // GLib expects the error pointer to be null on entry, so it is reset before it is used again.
  e = nullptr;
  if (GArray* relations = atspi_accessible_get_relation_set(box, &e)) {
    for (guint i = 0; i < relations->len; ++i) {
      AtspiRelation* r = g_array_index(relations, AtspiRelation*, i);
      if (atspi_relation_get_relation_type(r) == ATSPI_RELATION_LABELLED_BY) {
        for (gint t = 0; t < atspi_relation_get_n_targets(r); ++t) {
          Ref target(atspi_relation_get_target(r, t));
          if (target) c.labelledBy.push_back(nameOf(target.get()));
        }
      }
      // Each relation carries its own reference; freeing the array releases only the storage of
      // the pointers.
      g_object_unref(r);
    }
    g_array_free(relations, TRUE);
  }
  if (e) g_error_free(e);

  for (const Ref& child : childrenOf(box)) {
    GError* re = nullptr;
    c.childRoles.push_back(take(atspi_accessible_get_role_name(child.get(), &re), re));
  }

  // The interface pointer is null when the box does not offer text, so hasText tells a box without
  // text from one whose text is empty.
  if (AtspiText* text = atspi_accessible_get_text_iface(box)) {
    c.hasText = true;
    GError* te = nullptr;
    const gint count = atspi_text_get_character_count(text, &te);
    if (te) g_error_free(te);
    te = nullptr;
    c.text = take(atspi_text_get_text(text, 0, count, &te), te);
    g_object_unref(text);
  }
  if (AtspiSelection* selection = atspi_accessible_get_selection_iface(box)) {
    GError* se = nullptr;
    const gint n = atspi_selection_get_n_selected_children(selection, &se);
    if (se) g_error_free(se);
    for (gint i = 0; i < n; ++i) {
      se = nullptr;
      // The index counts selected children, not all children: if only the fifth child is selected,
      // n is 1 and i = 0 fetches it.
      Ref child(atspi_selection_get_selected_child(selection, i, &se));
      if (se) g_error_free(se);
      if (child) c.selected.push_back(nameOf(child.get()));
    }
    g_object_unref(selection);
  }
  return c;
}

// Walks depth first, so boxes come out in the order a reader meets them. It adds to out without
// clearing it, which lets the caller gather several windows in one list.
void collect(AtspiAccessible* node, const std::string& window, std::vector<ComboBox>* out) {
  for (const Ref& child : childrenOf(node)) {
    switch (roleOf(child.get())) {
      case ATSPI_ROLE_COMBO_BOX:
        out->push_back(readBox(child.get(), window));
        break;
      // Rows and cells are named by their content; a big list would only cost time.
      case ATSPI_ROLE_LIST:
      case ATSPI_ROLE_LIST_BOX:
      case ATSPI_ROLE_TABLE:
      case ATSPI_ROLE_TREE:
      case ATSPI_ROLE_TREE_TABLE:
        break;
      default:
        collect(child.get(), window, out);
    }
  }
}

}  // namespace

bool available() { return true; }

std::string accessibilityBusAddress(const std::string& sessionAddress, std::string* why) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(sessionAddress.c_str(), &error);
  std::string address;
  // The bus accepts method calls only after a connection has registered. If opening or registering
  // fails, address stays empty and error holds the reason.
  if (bus && dbus_bus_register(bus, &error)) {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    // Blocks for at most ten seconds, which leaves time for the service to be started.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 10000, &error);
    dbus_message_unref(call);
    const char* text = nullptr;
    // text points into the reply, so it is copied to address before the reply is released.
    if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
      address = text;
    if (reply) dbus_message_unref(reply);
  }
  // The message belongs to error and must be copied before dbus_error_free.
  if (address.empty() && why) *why = dbus_error_is_set(&error) ? error.message : "no address";
  dbus_error_free(&error);
  if (bus) {
    // A private connection is shared with nobody and has to be closed before its last reference is
    // dropped.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
  return address;
}

bool connect(const std::string& busAddress, std::string* why) {
  static std::string connected;
  if (!connected.empty()) {
    if (connected == busAddress) return true;
    if (why) *why = "this process reads another accessibility bus already";
    return false;
  }
  // Must be set before atspi_init, so that libatspi takes this bus instead of looking one up
  // itself.
  setenv("AT_SPI_BUS_ADDRESS", busAddress.c_str(), 1);
  if (atspi_init() != 0) {
    if (why) *why = "atspi_init failed";
    return false;
  }
  // Remembered only after success, so a call after a failed start tries again.
  connected = busAddress;
  return true;
}

namespace {

// Runs read on the top windows (and their names) of the application process pid runs, once it
// shows a window named each of windows; waits up to timeoutMs. read answers whether it found
// what it looked for; until then it is asked again.
bool withApplication(long pid, const std::vector<std::string>& windows, int timeoutMs, std::string* why,
                     const std::function<bool(const std::vector<Ref>&, const std::vector<std::string>&)>& read) {
  // The deadline is checked between rounds only: a round under way is finished even if it runs
  // over, and a timeout of zero gives up without looking.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string lastSeen = "no application of that process";
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    Ref desktop(atspi_get_desktop(0));
    if (desktop) {
      // Drops what libatspi remembers of the desktop, so that each round sees applications that
      // have come or gone since.
      atspi_accessible_clear_cache(desktop.get());
      for (const Ref& app : childrenOf(desktop.get())) {
        GError* e = nullptr;
        const guint appPid = atspi_accessible_get_process_id(app.get(), &e);
        if (e) g_error_free(e);
        if (static_cast<long>(appPid) != pid) continue;
        // What a reader gets now, never what it got before.
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(app.get());
        std::vector<Ref> tops = childrenOf(app.get());
        std::vector<std::string> names;
        for (const Ref& top : tops) names.push_back(nameOf(top.get()));
        // Asks only that each wanted name occurs, so extra windows do not matter and an empty list
        // is met at once. With "A" and "B" wanted and "A" and "C" shown, the round ends and the
        // next one looks again.
        const bool all = std::all_of(windows.begin(), windows.end(), [&](const std::string& w) {
          return std::find(names.begin(), names.end(), w) != names.end();
        });
        if (!all) {
          lastSeen = "the application shows " + std::to_string(names.size()) + " windows, not yet all asked for";
          break;
        }
        if (read(tops, names)) return true;
        lastSeen = "what was asked for is not in the windows yet";
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (why) *why = lastSeen;
  return false;
}

// The first table named name below node; a list of columns is a table or a tree to a reader.
Ref findTable(AtspiAccessible* node, const std::string& name) {
  for (Ref& child : childrenOf(node)) {
    const AtspiRole role = roleOf(child.get());
    const bool table = role == ATSPI_ROLE_TABLE || role == ATSPI_ROLE_TREE || role == ATSPI_ROLE_TREE_TABLE;
    // The child is moved out because a Ref cannot be copied; the other children are released on
    // return.
    if (table && nameOf(child.get()) == name) return std::move(child);
    if (table || role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_COMBO_BOX) continue;
    if (Ref found = findTable(child.get(), name)) return found;
  }
  return nullptr;
}

}  // namespace

bool readComboBoxes(long pid, const std::vector<std::string>& windows, int timeoutMs, std::vector<ComboBox>* out,
                    std::string* why) {
  return withApplication(pid, windows, timeoutMs, why, [&](const std::vector<Ref>& tops, const std::vector<std::string>& names) {
    out->clear();
    // Walks every top window, not just those waited for. Finding no combo box still counts as
    // success.
    for (size_t i = 0; i < tops.size(); ++i) collect(tops[i].get(), names[i], out);
    return true;
  });
}

bool readTableCells(long pid, const std::string& window, const std::string& table, int columns, int timeoutMs,
                    std::vector<TableCell>* out, std::string* why) {
  return withApplication(pid, {window}, timeoutMs, why, [&](const std::vector<Ref>& tops, const std::vector<std::string>& names) {
    for (size_t i = 0; i < tops.size(); ++i) {
      if (names[i] != window) continue;
      Ref found = findTable(tops[i].get(), table);
      // Another window may bear the same name, so the search goes on.
      if (!found) continue;
      AtspiTable* t = atspi_accessible_get_table_iface(found.get());
      if (!t) return false;
      GError* e = nullptr;
      const gint rows = atspi_table_get_n_rows(t, &e);
      if (e) g_error_free(e);
      // Cleared only once the table is at hand, so a read that times out leaves out as it was.
      out->clear();
      for (gint r = 0; r < rows; ++r) {
        for (gint c = 0; c < columns; ++c) {
          e = nullptr;
          Ref cell(atspi_table_get_accessible_at(t, r, c, &e));
          if (e) g_error_free(e);
          // Missing cells are skipped, so use row and column rather than the position in out. Two
          // rows and three columns give (0,0), (0,1), (0,2), (1,0) and so on, six entries at most.
          if (!cell) continue;
          TableCell got;
          got.row = r;
          got.column = c;
          got.name = nameOf(cell.get());
          out->push_back(got);
        }
      }
      g_object_unref(t);
      return true;
    }
    return false;
  });
}

}  // namespace atspireader

#else

namespace atspireader {
bool available() { return false; }
std::string accessibilityBusAddress(const std::string&, std::string* why) {
  if (why) *why = "built without libatspi";
  return {};
}
bool connect(const std::string&, std::string* why) {
  if (why) *why = "built without libatspi";
  return false;
}
// Leaves out untouched; only why is filled.
bool readComboBoxes(long, const std::vector<std::string>&, int, std::vector<ComboBox>*, std::string* why) {
  if (why) *why = "built without libatspi";
  return false;
}
bool readTableCells(long, const std::string&, const std::string&, int, int, std::vector<TableCell>*, std::string* why) {
  if (why) *why = "built without libatspi";
  return false;
}
}  // namespace atspireader

#endif
