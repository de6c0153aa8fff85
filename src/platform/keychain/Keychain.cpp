/*
 * Reads and stores secrets in the desktop's Secret Service through libsecret, each found by its
 * service and account. Both operations block: they open a service over the session bus, build the
 * attribute table and make synchronous calls. Locked items and collections are never unlocked
 * here; they end in a KeychainError, while an item that does not exist reads as an empty optional.
 * What GLib hands over is held by a unique_ptr whose deleter matches its kind, so early returns
 * and throws release it.
 */
#include "platform/keychain/Keychain.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace qm::keychain {
namespace {

struct ObjectRelease {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectRelease>;

struct TableRelease {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
// A SecretValue is reference counted but is not a GObject, so g_object_unref would not do.
struct ValueRelease {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
// Frees the list nodes and drops the reference held on each item, so an item taken from the list
// must not be used after it.
struct ItemListRelease {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// A GError out-parameter that frees what it receives.
class ErrorSlot {
public:
    // GLib expects the error to be null when a call starts, so a slot serves one call; storeItem
    // takes a second one for its second step.
    GError** out() { return &error_; }
    ~ErrorSlot() {
        if (error_ != nullptr) {
            g_error_free(error_);
        }
    }
    ErrorSlot() = default;
    // A copy would free the same GError twice.
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

    // The message is copied into the exception before unwinding destroys the slot and its GError.
    // Without a GError the text is just `what`.
    [[noreturn]] void fail(const std::string& what) const {
        std::string text = what;
        if (error_ != nullptr && error_->message != nullptr) {
            text += ": ";
            text += error_->message;
        }
        throw KeychainError(text);
    }

private:
    GError* error_ = nullptr;
};

// Two string attributes; the schema name is not matched, so items written by any version of
// this program are found by their address alone.
const SecretSchema* keySchema() {
    // Static because callers get its address. The value-initialized rest leaves a null name after
    // the two attributes, which is how libsecret finds the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "com.quillmere.companion.Secret";
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

std::unique_ptr<GHashTable, TableRelease> attributesOf(const ItemAddress& address) {
    // The table owns its keys and values and releases them with g_free, hence the g_strdup copies
    // below. The attribute names must stay those of keySchema.
    std::unique_ptr<GHashTable, TableRelease> table(
        g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(address.service.c_str()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(address.account.c_str()));
    return table;
}

// The session bus, kept from ending the process when the bus closes (GIO's default for the
// shared connection): a keyring that goes away is a failure to report, not a reason to exit.
void keepProcessWhenBusCloses() {
    ErrorSlot error;
    ObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) {
        error.fail("no session bus");
    }
    if (g_dbus_connection_is_closed(bus.get())) {
        throw KeychainError("the session bus connection is closed");
    }
    // The connection is shared by the whole process, so the setting holds for its other users as
    // well.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
}

// A service proxy of its own for each operation, with an open session for the secrets; never
// activates a prompt.
ObjectPtr<SecretService> openService() {
    // Comes first so that the exit setting is in place before libsecret talks over the bus.
    keepProcessWhenBusCloses();
    ErrorSlot error;
    ObjectPtr<SecretService> service(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!service) {
        error.fail("no Secret Service");
    }
    return service;
}

} // namespace

std::optional<std::string> readItem(const ItemAddress& address) {
    const auto service = openService();
    const auto attributes = attributesOf(address);
    ErrorSlot error;
    // Without SECRET_SEARCH_UNLOCK: locked items are listed but never unlocked, so no prompt.
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    std::unique_ptr<GList, ItemListRelease> items(secret_service_search_sync(
        service.get(), keySchema(), attributes.get(), flags, nullptr, error.out()));
    // A null list means either no match or a failure; only the error slot tells them apart.
    if (items == nullptr) {
        if (*error.out() != nullptr) {
            error.fail("the Secret Service search failed");
        }
        return std::nullopt;
    }
    bool lockedOnly = false;
    // The first unlocked match wins. With a locked item followed by an unlocked one, the locked
    // one is skipped and the second one's secret is returned.
    for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
        auto* item = static_cast<SecretItem*>(entry->data);
        if (secret_item_get_locked(item)) {
            lockedOnly = true;
            continue;
        }
        std::unique_ptr<SecretValue, ValueRelease> value(secret_item_get_secret(item));
        if (!value) {
            throw KeychainError("the Secret Service gave no secret for an unlocked item");
        }
        gsize length = 0;
        // The bytes belong to `value`, so they are copied out before it goes; the explicit length
        // keeps zero bytes inside the secret.
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::string(bytes, length);
    }
    // Reached only when no unlocked item matched, so the caller can tell a locked secret from one
    // that was never stored.
    if (lockedOnly) {
        throw KeychainError("the item is in a locked collection");
    }
    return std::nullopt;
}

void storeItem(const ItemAddress& address, std::string_view data, std::string_view label) {
    const auto service = openService();
    ErrorSlot error;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
    // The lookup can also give null without an error, when no collection has the default alias;
    // fail copes with both.
    if (!collection) {
        error.fail("no default collection");
    }
    if (secret_collection_get_locked(collection.get())) {
        throw KeychainError("the default collection is locked");
    }
    const auto attributes = attributesOf(address);
    std::unique_ptr<SecretValue, ValueRelease> value(secret_value_new(
        data.data(), static_cast<gssize>(data.size()), "application/octet-stream"));
    // libsecret takes a C string, and a string_view need not end in a zero byte.
    const std::string labelText(label);
    ErrorSlot createError;
    // With the replace flag, storing again under the same service and account overwrites the item
    // instead of adding a second one.
    ObjectPtr<SecretItem> item(secret_item_create_sync(
        collection.get(), keySchema(), attributes.get(), labelText.c_str(), value.get(),
        SECRET_ITEM_CREATE_REPLACE, nullptr, createError.out()));
    if (!item) {
        createError.fail("the Secret Service did not store the item");
    }
}

} // namespace qm::keychain
