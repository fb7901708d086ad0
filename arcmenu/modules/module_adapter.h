// The one menu provider behind the Nautilus, Caja and Nemo modules. The three extension APIs have
// the same shape (a GTypeModule entry point, a type list, a menu provider asked for the items of
// a list of file-info objects, menu items with an "activate" signal); a traits type per file
// manager names its functions and the rest is written once here.
//
// Traits must provide: FileInfo, MenuItem, ProviderInterface (the interface struct),
// kTypeName, ProviderType(), Location(FileInfo*), IsDirectory(FileInfo*),
// NewItem(name, label, tip, icon) and InstallFileItems(ProviderInterface*), which points the
// interface's get_file_items at FileItems<Traits> with the file manager's signature.
#pragma once

#include "arcmenu/archive_probe.h"
#include "arcmenu/menu_core.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <glib-object.h>
#include <memory>
#include <string>

namespace arcmenu::module {

// The toolkits read "_" as a mnemonic marker; doubled, it shows as itself.
inline std::string MenuLabel(const std::string& text) {
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_') label += '_';
    }
    return label;
}

// What an item's "activate" handler needs: the menu it belongs to and its place in it.
struct ItemCommand {
    std::shared_ptr<const Menu> menu;
    int offset;
};

inline void RunItem(GObject*, gpointer data) {
    const auto* command = static_cast<const ItemCommand*>(data);
    InvokeCommand(*command->menu, command->offset);  // failures are not shown, as in the shell
}

inline void FreeItemCommand(gpointer data, GClosure*) { delete static_cast<ItemCommand*>(data); }

// The selection as local paths; false when an item has no local path (a remote or virtual
// location), for which the menu offers nothing.
template <class Traits>
bool SelectedPaths(GList* files, std::vector<std::string>* paths, bool* firstIsFolder) {
    for (GList* node = files; node; node = node->next) {
        auto* info = static_cast<typename Traits::FileInfo*>(node->data);
        GFile* location = Traits::Location(info);
        char* path = location ? g_file_get_path(location) : nullptr;
        if (location) g_object_unref(location);
        if (!path) return false;
        paths->emplace_back(path);
        g_free(path);
        if (node == files) *firstIsFolder = Traits::IsDirectory(info);
    }
    return !paths->empty();
}

template <class Traits>
GList* FileItems(GList* files) {
    try {
        std::vector<std::string> paths;
        bool firstIsFolder = false;
        if (!SelectedPaths<Traits>(files, &paths, &firstIsFolder)) return nullptr;
        auto menu = std::make_shared<const Menu>(
            BuildMenu(paths, firstIsFolder ? HandlerKind::Folder : HandlerKind::File, kNormalMenu,
                      SharedArchiveProbe()));
        GList* items = nullptr;
        for (size_t i = 0; i < menu->items.size(); ++i) {
            const std::string name = "Norvane::Item" + std::to_string(i);
            typename Traits::MenuItem* item =
                Traits::NewItem(name.c_str(), MenuLabel(menu->items[i]).c_str(), "", "norvane");
            g_signal_connect_data(item, "activate", G_CALLBACK(RunItem),
                                  new ItemCommand{menu, static_cast<int>(i)}, FreeItemCommand, GConnectFlags(0));
            items = g_list_append(items, item);
        }
        return items;
    } catch (...) {
        return nullptr;  // a file manager must never see an exception
    }
}

template <class Traits>
struct Provider {
    static inline GType type = 0;

    static void InitInterface(gpointer iface, gpointer) {
        Traits::InstallFileItems(static_cast<typename Traits::ProviderInterface*>(iface));
    }

    // The module stays loaded for the life of the process: the probe and the launcher may leave
    // threads running in its code after a menu has closed.
    static void StayResident() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&StayResident), &info) != 0 && info.dli_fname)
            dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }

    static void Register(GTypeModule* module) {
        StayResident();
        static const GTypeInfo info = {
            sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr, sizeof(GObject), 0, nullptr, nullptr,
        };
        type = g_type_module_register_type(module, G_TYPE_OBJECT, Traits::kTypeName, &info, GTypeFlags(0));
        static const GInterfaceInfo menuProvider = {InitInterface, nullptr, nullptr};
        g_type_module_add_interface(module, type, Traits::ProviderType(), &menuProvider);
    }

    static void ListTypes(const GType** types, int* count) {
        *types = &type;
        *count = 1;
    }
};

}  // namespace arcmenu::module
