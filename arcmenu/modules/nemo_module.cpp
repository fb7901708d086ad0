// The Norvane menu for Nemo.
#include "arcmenu/modules/module_adapter.h"

#include <libnemo-extension/nemo-extension-types.h>
#include <libnemo-extension/nemo-file-info.h>
#include <libnemo-extension/nemo-menu-provider.h>

namespace {

// Binds the traits module_adapter.h expects to Nemo's extension types and functions; everything
// else comes from Provider<NemoTraits>.
struct NemoTraits {
    using FileInfo = NemoFileInfo;
    using MenuItem = NemoMenuItem;
    using ProviderInterface = NemoMenuProviderIface;
    // The name under which Provider::Register creates this module's GObject type.
    static constexpr const char* kTypeName = "NorvaneNemoMenu";
    static GType ProviderType() { return NEMO_TYPE_MENU_PROVIDER; }
    static GFile* Location(FileInfo* info) { return nemo_file_info_get_location(info); }
    static bool IsDirectory(FileInfo* info) { return nemo_file_info_is_directory(info); }
    static MenuItem* NewItem(const char* name, const char* label, const char* tip, const char* icon) {
        return nemo_menu_item_new(name, label, tip, icon);
    }
    // Nemo's signature carries the provider and a window widget; neither is used, and the whole
    // file list goes to FileItems, which builds the items from the core menu.
    static GList* GetFileItems(NemoMenuProvider*, GtkWidget*, GList* files) {
        return arcmenu::module::FileItems<NemoTraits>(files);
    }
    // Provider::InitInterface calls this while GType initializes the interface on the new type.
    static void InstallFileItems(ProviderInterface* iface) { iface->get_file_items = GetFileItems; }
};

using Provider = arcmenu::module::Provider<NemoTraits>;

}  // namespace

extern "C" {
// Called by Nemo when it loads the module. Provider::Register makes the module resident before
// registering the type.
__attribute__((visibility("default"))) void nemo_module_initialize(GTypeModule* module) {
    Provider::Register(module);
}
// Nothing is released here, since the module stays loaded once Register has run.
__attribute__((visibility("default"))) void nemo_module_shutdown(void) {}
// Returns the one type that nemo_module_initialize stored.
__attribute__((visibility("default"))) void nemo_module_list_types(const GType** types, int* count) {
    Provider::ListTypes(types, count);
}
}
