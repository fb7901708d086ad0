// The Norvane menu for Nautilus 43 (extensions-4 API).
#include "arcmenu/modules/module_adapter.h"

// The header declares the entry points without C linkage; GLib comes in first so that only the
// extension's own declarations fall inside the block.
#include <gio/gio.h>
extern "C" {
#include <nautilus-extension.h>
}

namespace {

struct NautilusTraits {
    using FileInfo = NautilusFileInfo;
    using MenuItem = NautilusMenuItem;
    using ProviderInterface = NautilusMenuProviderInterface;
    static constexpr const char* kTypeName = "NorvaneNautilusMenu";
    static GType ProviderType() { return NAUTILUS_TYPE_MENU_PROVIDER; }
    static GFile* Location(FileInfo* info) { return nautilus_file_info_get_location(info); }
    static bool IsDirectory(FileInfo* info) { return nautilus_file_info_is_directory(info); }
    static MenuItem* NewItem(const char* name, const char* label, const char* tip, const char* icon) {
        return nautilus_menu_item_new(name, label, tip, icon);
    }
    static GList* GetFileItems(NautilusMenuProvider*, GList* files) {
        return arcmenu::module::FileItems<NautilusTraits>(files);
    }
    static void InstallFileItems(ProviderInterface* iface) { iface->get_file_items = GetFileItems; }
};

using Provider = arcmenu::module::Provider<NautilusTraits>;

}  // namespace

extern "C" {
__attribute__((visibility("default"))) void nautilus_module_initialize(GTypeModule* module) {
    Provider::Register(module);
}
__attribute__((visibility("default"))) void nautilus_module_shutdown(void) {}
__attribute__((visibility("default"))) void nautilus_module_list_types(const GType** types, int* count) {
    Provider::ListTypes(types, count);
}
}
