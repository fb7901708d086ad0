// A file manager's module in a test host: the module is opened and started the way its file
// manager does it (a GTypeModule whose load opens the library and calls its initialisation entry
// point, then the type list), its menu provider is created and asked for the items of stand-in
// file-info objects, and items are activated as a click would, starting a stand-in program.
// Built once per file manager (HOST_FILE_MANAGER_NAUTILUS, _CAJA or _NEMO).
#include "arcmenu/tests/menu_test_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#if HOST_FILE_MANAGER_NAUTILUS
#include <gio/gio.h>
extern "C" {
#include <nautilus-extension.h>
}
// FM_ENTRY joins a prefix to an entry-point name by string-literal concatenation. For example,
// FM_ENTRY("initialize") becomes "nautilus_module_initialize", the symbol HostLoad and
// LoadedModule look up with dlsym.
#define FM_ENTRY(name) "nautilus_module_" name
using FileInfoInterface = NautilusFileInfoInterface;
// These wrappers give the rest of the file one spelling for the interface type, the provider type,
// item listing and activation, whichever file manager the build selects.
static GType FileInfoType() { return NAUTILUS_TYPE_FILE_INFO; }
static GType MenuProviderType() { return NAUTILUS_TYPE_MENU_PROVIDER; }
static GList* FileItems(GObject* provider, GList* files) {
    return nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), files);
}
static void Activate(GObject* item) { nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(item)); }
#elif HOST_FILE_MANAGER_CAJA
#include <libcaja-extension/caja-file-info.h>
#include <libcaja-extension/caja-menu-provider.h>
#define FM_ENTRY(name) "caja_module_" name
using FileInfoInterface = CajaFileInfoIface;
static GType FileInfoType() { return CAJA_TYPE_FILE_INFO; }
static GType MenuProviderType() { return CAJA_TYPE_MENU_PROVIDER; }
static GList* FileItems(GObject* provider, GList* files) {
    // This file manager's get_file_items takes a window between the provider and the files; the
    // host passes none.
    return caja_menu_provider_get_file_items(CAJA_MENU_PROVIDER(provider), nullptr, files);
}
static void Activate(GObject* item) { caja_menu_item_activate(CAJA_MENU_ITEM(item)); }
#elif HOST_FILE_MANAGER_NEMO
#include <libnemo-extension/nemo-file-info.h>
#include <libnemo-extension/nemo-menu-provider.h>
#define FM_ENTRY(name) "nemo_module_" name
using FileInfoInterface = NemoFileInfoInterface;
static GType FileInfoType() { return NEMO_TYPE_FILE_INFO; }
static GType MenuProviderType() { return NEMO_TYPE_MENU_PROVIDER; }
static GList* FileItems(GObject* provider, GList* files) {
    return nemo_menu_provider_get_file_items(NEMO_MENU_PROVIDER(provider), nullptr, files);
}
static void Activate(GObject* item) { nemo_menu_item_activate(NEMO_MENU_ITEM(item)); }
#endif

using namespace menu_test;

namespace {

// ---- The stand-in file-info object: a location and whether it is a folder ----

struct StandInInfo {
    // The GObject must come first so a StandInInfo pointer and its GObject pointer are the same
    // address, which every cast in this file relies on.
    GObject parent;
    // Owned by the object: NewInfo stores the caller's reference without adding one, and
    // StandInFinalize drops it.
    GFile* location;
    gboolean folder;
};
struct StandInInfoClass {
    GObjectClass parent;
};

// Drops the location, then chains to the parent class's finalize, which completes the object's
// destruction.
void StandInFinalize(GObject* object) {
    g_clear_object(&reinterpret_cast<StandInInfo*>(object)->location);
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}
void StandInClassInit(gpointer klass, gpointer) { G_OBJECT_CLASS(klass)->finalize = StandInFinalize; }

// These are templates so that assigning them to an interface slot deduces Info as that file
// manager's file-info type. Each casts back to StandInInfo, which is the real instance.
template <class Info>
GFile* StandInLocation(Info* info) {
    return G_FILE(g_object_ref(reinterpret_cast<StandInInfo*>(info)->location));
}
template <class Info>
gboolean StandInIsDirectory(Info* info) {
    return reinterpret_cast<StandInInfo*>(info)->folder;
}
template <class Info>
char* StandInName(Info* info) {
    // Returns a newly allocated string, as does StandInUri.
    return g_file_get_basename(reinterpret_cast<StandInInfo*>(info)->location);
}
template <class Info>
char* StandInUri(Info* info) {
    return g_file_get_uri(reinterpret_cast<StandInInfo*>(info)->location);
}

// Only four interface entries are set: location, folder flag, name and URI. Each is read from the
// StandInInfo fields.
void StandInInterfaceInit(gpointer iface, gpointer) {
    auto* i = static_cast<FileInfoInterface*>(iface);
    i->get_location = StandInLocation;
    i->is_directory = StandInIsDirectory;
    i->get_name = StandInName;
    i->get_uri = StandInUri;
}

// Registration runs once, on the first call, through the static initialiser. The interface is
// added right after the type is registered, before any instance exists.
GType StandInType() {
    static GType type = [] {
        static const GTypeInfo info = {sizeof(StandInInfoClass), nullptr, nullptr, StandInClassInit, nullptr, nullptr,
                                       sizeof(StandInInfo), 0, nullptr, nullptr};
        GType t = g_type_register_static(G_TYPE_OBJECT, "NorvaneStandInFileInfo", &info, GTypeFlags(0));
        static const GInterfaceInfo fileInfo = {StandInInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(t, FileInfoType(), &fileInfo);
        return t;
    }();
    return type;
}

GObject* NewInfo(GFile* location, bool folder) {
    // A new instance starts zero-filled. The fields are then set, and the object takes over the
    // caller's reference to location.
    auto* info = reinterpret_cast<StandInInfo*>(g_object_new(StandInType(), nullptr));
    info->location = location;
    info->folder = folder;
    return G_OBJECT(info);
}

// ---- The module, loaded as the file manager loads it ----

struct HostModule {
    GTypeModule parent;
    // The dlopen handle, set by HostLoad and kept open for the life of the process.
    void* library;
};
struct HostModuleClass {
    GTypeModuleClass parent;
};

// Called by g_type_module_use on first use. The library is opened RTLD_LOCAL so its symbols stay
// out of the global namespace. Load fails unless all three entry points exist. initialize then
// receives this module so the library registers its types on it.
gboolean HostLoad(GTypeModule* module) {
    auto* host = reinterpret_cast<HostModule*>(module);
    host->library = dlopen(MODULE_PATH, RTLD_LAZY | RTLD_LOCAL);
    if (!host->library) return FALSE;
    auto initialize = reinterpret_cast<void (*)(GTypeModule*)>(dlsym(host->library, FM_ENTRY("initialize")));
    if (!initialize || !dlsym(host->library, FM_ENTRY("shutdown")) || !dlsym(host->library, FM_ENTRY("list_types")))
        return FALSE;
    initialize(module);
    return TRUE;
}
void HostUnload(GTypeModule*) {}  // file managers keep their modules for the life of the process
void HostClassInit(gpointer klass, gpointer) {
    G_TYPE_MODULE_CLASS(klass)->load = HostLoad;
    G_TYPE_MODULE_CLASS(klass)->unload = HostUnload;
}

class LoadedModule {
public:
    // The type, the module object and the use call are all function statics, so the library loads
    // once per process and every fixture shares it. Only the provider lookup repeats per instance.
    // If loading failed, providerType_ stays 0 and SetUp stops the test.
    LoadedModule() {
        static const GTypeInfo info = {sizeof(HostModuleClass), nullptr, nullptr, HostClassInit, nullptr, nullptr,
                                       sizeof(HostModule), 0, nullptr, nullptr};
        static GType type = g_type_register_static(G_TYPE_TYPE_MODULE, "NorvaneHostModule", &info, GTypeFlags(0));
        static auto* module = reinterpret_cast<HostModule*>(g_object_new(type, nullptr));
        static bool used = g_type_module_use(G_TYPE_MODULE(module));
        if (!used) return;
        const GType* types = nullptr;
        int count = 0;
        auto listTypes = reinterpret_cast<void (*)(const GType**, int*)>(dlsym(module->library, FM_ENTRY("list_types")));
        listTypes(&types, &count);
        // If several listed types are menu providers, the last one wins.
        for (int i = 0; i < count; ++i)
            if (g_type_is_a(types[i], MenuProviderType())) providerType_ = types[i];
    }
    GType ProviderType() const { return providerType_; }

private:
    GType providerType_ = 0;
};

struct Item {
    std::string label;
    // Borrowed from the owning MenuItems list, with no reference of its own.
    GObject* object;
};

// The provider's items for a selection, in order; the list owns the items.
class MenuItems {
public:
    MenuItems(GObject* provider, const std::vector<Selected>& selection) {
        GList* files = nullptr;
        for (const Selected& s : selection) {
            GFile* location = s.path.find("://") != std::string::npos ? g_file_new_for_uri(s.path.c_str())
                                                                      : g_file_new_for_path(s.path.c_str());
            files = g_list_append(files, NewInfo(location, s.folder));
        }
        list_ = FileItems(provider, files);
        g_list_free_full(files, g_object_unref);
        for (GList* node = list_; node; node = node->next) {
            gchar* label = nullptr;
            // The label property arrives as a new string. A missing label is stored as "" before
            // the string is freed.
            g_object_get(node->data, "label", &label, nullptr);
            items_.push_back({label ? label : "", G_OBJECT(node->data)});
            g_free(label);
        }
    }
    // Unrefs every item, so the objects held in items_ must not be used after destruction.
    ~MenuItems() { g_list_free_full(list_, g_object_unref); }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const Item& item : items_) labels.push_back(item.label);
        return labels;
    }
    const std::vector<Item>& items() const { return items_; }

private:
    GList* list_ = nullptr;
    std::vector<Item> items_;
};

// Doubles each underscore so the expected texts match labels where "_" is shown literally rather
// than taken as a mnemonic. For example, "Drive_root" becomes "Drive__root".
std::string Underscores(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

class ModuleHost : public ::testing::Test {
protected:
    // Every test needs a provider; without one the module cannot give any menu.
    void SetUp() override {
        ASSERT_NE(module_.ProviderType(), GType(0)) << "the module registers no menu provider";
        provider_ = G_OBJECT(g_object_new(module_.ProviderType(), nullptr));
    }
    void TearDown() override { g_clear_object(&provider_); }
    LoadedModule module_;
    GObject* provider_ = nullptr;
};

}  // namespace

TEST_F(ModuleHost, EdgeCasesGiveTheirItemsAndCommands) {
    // zip is needed because EdgeCases builds the self-extracting setup.exe with it.
    if (!detect_test::haveTool("zip")) GTEST_SKIP() << "zip not installed";
    // Created before any activation, so the desktop entry and environment point every launch at
    // the recorder.
    PrivateDesktop desktop;
    TempDir dir;
    for (const MenuCase& c : EdgeCases(dir)) {
        SCOPED_TRACE(c.name);
        const MenuItems menu(provider_, c.selection);
        std::vector<std::string> expected;
        for (const std::string& text : c.items) expected.push_back(Underscores(text));
        EXPECT_EQ(menu.Labels(), expected);
        // A case with no item to run, or a menu too short for its index, checks labels only; the
        // label mismatch has already been reported.
        if (c.run < 0 || static_cast<size_t>(c.run) >= menu.items().size()) continue;
        Activate(menu.items()[c.run].object);
        // Waits up to 20 seconds. An empty result fails the size check below.
        const std::vector<std::string> argv = desktop.NextArgv();
        // The recorder must get exactly the switch and one path or list file.
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_EQ(argv[0], c.expectedSwitch);
        if (!c.listFile) {
            EXPECT_EQ(argv[1], c.selection.front().path);
            continue;
        }
        // The list file must sit in the private list folder, start with "dud" and hold each
        // selected path followed by CRLF. For three files that is "…/a.c\r\n…/b.c\r\n…/c.h\r\n".
        EXPECT_EQ(std::filesystem::path(argv[1]).parent_path(), desktop.ListFolder());
        EXPECT_EQ(std::filesystem::path(argv[1]).filename().string().substr(0, 3), "dud");
        std::string lines;
        for (const Selected& s : c.selection) lines += s.path + "\r\n";
        EXPECT_EQ(ReadAll(argv[1]), lines);
    }
}

TEST_F(ModuleHost, RemoteItemsAndMnemonicsInNames) {
    TempDir dir;
    // A remote location, alone or next to a local file, must give an empty menu.
    EXPECT_TRUE(MenuItems(provider_, {{"sftp://host.invalid/home/a.zip", false}}).Labels().empty());
    EXPECT_TRUE(MenuItems(provider_, {{dir.file("a.txt"), false}, {"sftp://host.invalid/b", false}}).Labels().empty());
    // A name with "_" shows the character itself, not a keyboard mnemonic.
    const MenuItems named(provider_, {{dir.file("my_notes.txt"), false}});
    // Five items, as add() lists them; the second is the add-to-.vqz entry, with the name's
    // underscore doubled.
    ASSERT_EQ(named.Labels().size(), 5u);
    EXPECT_EQ(named.Labels()[1], "添加到 \" my__notes.vqz\"");
}
