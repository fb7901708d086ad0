// The Norvane menu for Caja.
#include "arcmenu/modules/module_adapter.h"

#include <libcaja-extension/caja-extension-types.h>
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>

namespace {

// Fills in the traits module_adapter.h requires with Caja's own types and functions, so
// Provider<CajaTraits> and FileItems<CajaTraits> supply all the menu logic.
struct CajaTraits {
    using FileInfo = CajaFileInfo;
    using MenuItem = CajaMenuItem;
    using ProviderInterface = CajaMenuProviderIface;
    // The GObject type name that Provider::Register registers in this module.
    static constexpr const char* kTypeName = "NorvaneCajaMenu";
    static GType ProviderType() { return CAJA_TYPE_MENU_PROVIDER; }
    static GFile* Location(FileInfo* info) { return caja_file_info_get_location(info); }
    static bool IsDirectory(FileInfo* info) { return caja_file_info_is_directory(info); }
    static MenuItem* NewItem(const char* name, const char* label, const char* tip, const char* icon) {
        return caja_menu_item_new(name, label, tip, icon);
    }
    // Caja passes the provider and a window widget as well; both are ignored and only the file
    // list reaches FileItems. FileItems returns null when any selected item has no local path.
    static GList* GetFileItems(CajaMenuProvider*, GtkWidget*, GList* files) {
        return arcmenu::module::FileItems<CajaTraits>(files);
    }
    // Reached through Provider::InitInterface when GType sets up the menu-provider interface for
    // the registered type.
    static void InstallFileItems(ProviderInterface* iface) { iface->get_file_items = GetFileItems; }
};

using Provider = arcmenu::module::Provider<CajaTraits>;

}  // namespace

extern "C" {
// Caja's load hook. Register first pins the module in memory, then registers the type with its
// menu-provider interface.
__attribute__((visibility("default"))) void caja_module_initialize(GTypeModule* module) {
    Provider::Register(module);
}
// Left empty, because Register keeps the module resident for the life of the process.
__attribute__((visibility("default"))) void caja_module_shutdown(void) {}
// Reports the single type stored in Provider::type, which holds a value only after
// caja_module_initialize has run.
__attribute__((visibility("default"))) void caja_module_list_types(const GType** types, int* count) {
    Provider::ListTypes(types, count);
}
}
