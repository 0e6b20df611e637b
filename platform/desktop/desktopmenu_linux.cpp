// The dbusmenu object: layout, item properties and events.
#include "platform/desktop/desktopmenu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/desktopinput.h"
#include "base/debuglog.h"
#include "platform/desktop/notifieritem.h"

namespace zek {
namespace {

// GetLayout always answers with this one revision, so a panel that compares revisions between
// calls never sees a change.
constexpr std::uint32_t kLayoutRevision = 1;  // the menu never changes
// Must differ from every item id: KnownId, AppendItemProperties and AppendLayout test for the root
// before they look at the items.
constexpr int kRootId = 0;

// True for the root and for each id in MenuItems. The single-item handlers turn a false answer
// into NoSuchItem's error. GetGroupProperties skips such ids, and the group event and show calls
// list them in their reply.
bool KnownId(int id) {
  return id == kRootId || std::any_of(MenuItems().begin(), MenuItems().end(), [id](const MenuItem& item) {
           return item.id == id;
         });
}

// Reads one "as" argument into *strings and returns the first negative sd-bus result, else the
// result of leaving the array. The read loop ends when sd_bus_message_read returns 0 at the
// array's end. Each string is copied at once into a std::string because `text` points into the
// message.
int ReadStrings(sd_bus_message* message, std::vector<std::string>* strings) {
  int r = sd_bus_message_enter_container(message, 'a', "s");
  if (r < 0) return r;
  const char* text = nullptr;
  while ((r = sd_bus_message_read(message, "s", &text)) > 0) strings->emplace_back(text);
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

// An empty `names` selects every property. With {} both "label" and "enabled" are wanted; with
// {"label"} only "label" is.
bool Wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// One item's properties as a{sv}, only those in `names` unless it is empty.
int AppendItemProperties(sd_bus_message* reply, int id, const std::vector<std::string>& names) {
  // The lambda shares `r`. After the first failed append it adds nothing more, so that first error
  // is what is returned and the container is not closed.
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  // `value` is auto, so the same lambda can pass a const char* for "s" and an int for "b" through
  // sd_bus_message_append's variadic arguments.
  const auto entry = [&](const char* name, const char* type, auto value) {
    if (r < 0 || !Wanted(names, name)) return;
    r = sd_bus_message_append(reply, "{sv}", name, type, value);
  };
  // The root carries only children-display. Items carry label, enabled and visible, the last two
  // always 1. An id that is neither gets an empty a{sv}.
  if (id == kRootId) {
    entry("children-display", "s", "submenu");
  } else {
    // The scan does not stop at the first match; with unique ids, at most one item adds entries.
    for (const MenuItem& item : MenuItems()) {
      if (item.id != id) continue;
      entry("label", "s", item.label);
      entry("enabled", "b", 1);
      entry("visible", "b", 1);
    }
  }
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

// (ia{sv}av) for `id` and its children to `depth` levels (-1: all).
int AppendLayout(sd_bus_message* reply, int id, int depth, const std::vector<std::string>& names) {
  // A node is a struct of id, properties and a variant array of child nodes. Each step runs only
  // while `r` is non-negative, so the first failure is carried to the return.
  int r = sd_bus_message_open_container(reply, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append(reply, "i", id);
  if (r >= 0) r = AppendItemProperties(reply, id, names);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "v");
  // Only the root has children. Depth 0 leaves its child array empty, and a negative depth is
  // passed down unchanged, so it means every level. Example: depth 1 from the root emits the root
  // plus both items at depth 0, whose child arrays are empty.
  if (id == kRootId && depth != 0) {
    for (const MenuItem& item : MenuItems()) {
      // Each child is wrapped in a variant of the node's own struct signature, which is what the
      // "av" holds.
      if (r >= 0) r = sd_bus_message_open_container(reply, 'v', "(ia{sv}av)");
      if (r >= 0) r = AppendLayout(reply, item.id, depth < 0 ? depth : depth - 1, names);
      if (r >= 0) r = sd_bus_message_close_container(reply);
    }
  }
  // The first close ends the child array; the second ends the node's struct.
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

// sd_bus_error_setf fills `error` and returns a negative errno. The handlers return that value,
// and sd-bus then replies with the error.
int NoSuchItem(sd_bus_error* error, int id) {
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "the menu has no item %d", id);
}

}  // namespace

// This is a function-local static, built on the first call and shared afterwards. Its order is the
// order of the children in every layout reply.
const std::vector<MenuItem>& MenuItems() {
  static const std::vector<MenuItem> items = {{kMenuNext, "Next"}, {kMenuQuit, "Quit"}};
  return items;
}

// Returns early without a bus or when the object is already registered, so repeated calls register
// at most one object.
void DesktopMenu::Show() {
  sd_bus* bus = connection_.bus();
  if (bus == nullptr || object_) return;
  // A static table holds no per-object data. Each handler finds its DesktopMenu through userdata,
  // which is the `this` passed at registration below.
  static const sd_bus_vtable vtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_PROPERTY("Version", "u", &DesktopMenu::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("TextDirection", "s", &DesktopMenu::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("Status", "s", &DesktopMenu::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("IconThemePath", "as", &DesktopMenu::GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", &DesktopMenu::OnGetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", &DesktopMenu::OnGetGroupProperties,
                    SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetProperty", "is", "v", &DesktopMenu::OnGetItemProperty, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("Event", "isvu", "", &DesktopMenu::OnEvent, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", &DesktopMenu::OnEventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("AboutToShow", "i", "b", &DesktopMenu::OnAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", &DesktopMenu::OnAboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
      SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
      SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
      SD_BUS_VTABLE_END,
  };
  sd_bus_slot* slot = nullptr;
  // object_ keeps the registration alive; Remove resets it. The slot is a member, so it goes away
  // no later than the object it points to.
  const int r = sd_bus_add_object_vtable(bus, &slot, kMenuPath, kMenuInterface, vtable, this);
  if (r < 0) {
    debuglog("Notification icon: cannot add its menu (%s)", BusErrorText(r).c_str());
    return;
  }
  object_.reset(slot);
}

// One getter serves all four properties. Any name other than the first three falls through to the
// IconThemePath answer.
int DesktopMenu::GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                             sd_bus_error*) {
  const std::string_view name = property;
  if (name == "Version") return sd_bus_message_append(reply, "u", 3u);
  if (name == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
  if (name == "Status") return sd_bus_message_append(reply, "s", "normal");
  // The 0 is the element count, so this appends an empty string array.
  return sd_bus_message_append(reply, "as", 0);  // IconThemePath: none
}

// Reads the parent id, the depth and the property names, then answers with the revision and the
// parent's subtree. The reply is built by hand because AppendLayout fills it recursively.
int DesktopMenu::OnGetLayout(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t parent = 0;
  std::int32_t depth = 0;
  std::vector<std::string> names;
  int r = sd_bus_message_read(call, "ii", &parent, &depth);
  if (r >= 0) r = ReadStrings(call, &names);
  if (r < 0) return r;
  // Example: parent 0 returns the whole menu; parent kMenuNext returns that item alone with an
  // empty child array.
  if (!KnownId(parent)) return NoSuchItem(error, parent);
  sd_bus_message* raw = nullptr;
  r = sd_bus_message_new_method_return(call, &raw);
  const BusMessage reply(raw);
  if (r >= 0) r = sd_bus_message_append(reply.get(), "u", kLayoutRevision);
  if (r >= 0) r = AppendLayout(reply.get(), parent, depth, names);
  // With a null bus, sd_bus_send sends the reply on the bus the message belongs to.
  if (r >= 0) r = sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

// Answers a(ia{sv}) for the asked ids, each with only the wanted properties.
int DesktopMenu::OnGetGroupProperties(sd_bus_message* call, void*, sd_bus_error*) {
  std::vector<int> ids;
  int r = sd_bus_message_enter_container(call, 'a', "i");
  std::int32_t id = 0;
  while (r >= 0 && (r = sd_bus_message_read(call, "i", &id)) > 0) ids.push_back(id);
  if (r >= 0) r = sd_bus_message_exit_container(call);
  std::vector<std::string> names;
  if (r >= 0) r = ReadStrings(call, &names);
  if (r < 0) return r;
  // Example: an empty id array becomes {0, kMenuNext, kMenuQuit}, in MenuItems order after the
  // root.
  if (ids.empty()) {  // none named: all of them
    ids.push_back(kRootId);
    for (const MenuItem& item : MenuItems()) ids.push_back(item.id);
  }
  sd_bus_message* raw = nullptr;
  r = sd_bus_message_new_method_return(call, &raw);
  const BusMessage reply(raw);
  if (r >= 0) r = sd_bus_message_open_container(reply.get(), 'a', "(ia{sv})");
  for (const int each : ids) {
    // An unknown id is left out of the reply instead of failing the whole call.
    if (!KnownId(each)) continue;
    if (r >= 0) r = sd_bus_message_open_container(reply.get(), 'r', "ia{sv}");
    if (r >= 0) r = sd_bus_message_append(reply.get(), "i", each);
    if (r >= 0) r = AppendItemProperties(reply.get(), each, names);
    if (r >= 0) r = sd_bus_message_close_container(reply.get());
  }
  if (r >= 0) r = sd_bus_message_close_container(reply.get());
  if (r >= 0) r = sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

// Answers a single property as a variant. `label` is set only for items, so items answer label,
// enabled and visible, and the root answers only children-display. Every other pair gets
// InvalidArgs naming the property.
int DesktopMenu::OnGetItemProperty(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* name = nullptr;
  int r = sd_bus_message_read(call, "is", &id, &name);
  if (r < 0) return r;
  if (!KnownId(id)) return NoSuchItem(error, id);
  const std::string_view property = name;
  const char* label = nullptr;
  for (const MenuItem& item : MenuItems()) {
    if (item.id == id) label = item.label;
  }
  if (property == "label" && label != nullptr) return sd_bus_reply_method_return(call, "v", "s", label);
  if ((property == "enabled" || property == "visible") && label != nullptr) {
    return sd_bus_reply_method_return(call, "v", "b", 1);
  }
  if (property == "children-display" && id == kRootId) return sd_bus_reply_method_return(call, "v", "s", "submenu");
  return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "item %d has no property \"%s\"", id, name);
}

bool DesktopMenu::Event(int id, const char* eventId) {
  if (!KnownId(id)) return false;
  // Any known id returns true even when nothing is queued, so only unknown ids count as failures
  // to the callers.
  if (std::strcmp(eventId, "clicked") != 0) return true;  // hovered, opened, closed: nothing to do
  const std::optional<Message> command = MenuClicked(id);
  // MenuClicked may return no message; then nothing is queued.
  if (command) inbox_.push_back(*command);
  return true;
}

int DesktopMenu::OnEvent(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* eventId = nullptr;
  // Only the id and the event name are read; the data variant and timestamp stay unread.
  const int r = sd_bus_message_read(call, "is", &id, &eventId);
  if (r < 0) return r;
  if (!static_cast<DesktopMenu*>(userdata)->Event(id, eventId)) return NoSuchItem(error, id);
  return sd_bus_reply_method_return(call, nullptr);
}

// Handles the events in their order through Event, then replies with the ids that matched no item.
int DesktopMenu::OnEventGroup(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto& menu = *static_cast<DesktopMenu*>(userdata);
  std::vector<std::int32_t> unknown;
  int r = sd_bus_message_enter_container(call, 'a', "(isvu)");
  while (r >= 0) {
    r = sd_bus_message_enter_container(call, 'r', "isvu");
    // r is 0 when the array has no more structs, which ends the loop normally.
    if (r <= 0) break;
    std::int32_t id = 0;
    const char* eventId = nullptr;
    r = sd_bus_message_read(call, "is", &id, &eventId);
    // The data variant and timestamp are not used, but they are skipped so the struct can be left.
    if (r >= 0) r = sd_bus_message_skip(call, "vu");
    if (r >= 0) r = sd_bus_message_exit_container(call);
    if (r >= 0 && !menu.Event(id, eventId)) unknown.push_back(id);
  }
  if (r < 0) return r;
  sd_bus_message* raw = nullptr;
  r = sd_bus_message_new_method_return(call, &raw);
  const BusMessage reply(raw);
  // The length is given in bytes. Two unknown ids give 8 bytes; none gives an empty array.
  if (r >= 0) r = sd_bus_message_append_array(reply.get(), 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

int DesktopMenu::OnAboutToShow(sd_bus_message* call, void*, sd_bus_error* error) {
  std::int32_t id = 0;
  const int r = sd_bus_message_read(call, "i", &id);
  if (r < 0) return r;
  if (!KnownId(id)) return NoSuchItem(error, id);
  // Hmm—see below
  return sd_bus_reply_method_return(call, "b", 0);  // the layout never needs an update
}

int DesktopMenu::OnAboutToShowGroup(sd_bus_message* call, void*, sd_bus_error*) {
  std::vector<std::int32_t> unknown;
  int r = sd_bus_message_enter_container(call, 'a', "i");
  std::int32_t id = 0;
  while (r >= 0 && (r = sd_bus_message_read(call, "i", &id)) > 0) {
    if (!KnownId(id)) unknown.push_back(id);
  }
  if (r >= 0) r = sd_bus_message_exit_container(call);
  if (r < 0) return r;
  sd_bus_message* raw = nullptr;
  r = sd_bus_message_new_method_return(call, &raw);
  const BusMessage reply(raw);
  // The list of ids needing an update is always empty; the unknown ids follow it.
  if (r >= 0) r = sd_bus_message_append(reply.get(), "ai", 0);
  if (r >= 0) r = sd_bus_message_append_array(reply.get(), 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply.get(), nullptr);
  return r;
}

}  // namespace zek
