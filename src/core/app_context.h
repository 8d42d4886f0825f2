#pragma once
// The long-lived objects every screen may use, made once at start-up and
// owned by the start-up code, never by a screen. A screen receives the
// context in its constructor and keeps the reference.
//
// An entry is null while the object is not made (a service still being
// built, or a test that does not need it); a screen checks what it uses.

namespace tallyvo {

class AuditService;
class AuthService;
class CommissionService;
class DailyReminder;
class ConsolePageTable;
class FirestoreService;
class IncentiveService;
class LanguageProvider;
class LocalStorageService;
class Navigator;
class NotificationFeed;
class NotificationService;
class PageRegistry;
class Preferences;
class ProductService;
class RouteService;
class Session;
class SyncService;
class SyncStatusSource;
class TripService;
class VanService;

struct AppContext {
    Preferences* preferences = nullptr;
    LocalStorageService* localStorage = nullptr;
    FirestoreService* firestore = nullptr;
    AuditService* audit = nullptr;
    CommissionService* commissions = nullptr;
    IncentiveService* incentives = nullptr;
    ProductService* products = nullptr;
    VanService* vans = nullptr;
    RouteService* routes = nullptr;
    TripService* trips = nullptr;
    AuthService* auth = nullptr;
    SyncService* sync = nullptr;
    NotificationService* notifications = nullptr;
    LanguageProvider* language = nullptr;
    // Who is signed in; the auth service once it exists.
    const Session* session = nullptr;
    Navigator* navigator = nullptr;
    // Pages opened without a route name (menus, app-bar buttons).
    const PageRegistry* pages = nullptr;
    // The owner console's pages by number.
    const ConsolePageTable* consolePages = nullptr;
    // What the sync chip and the notification bell read; null until the
    // synchroniser and the notification service are wired to them.
    SyncStatusSource* syncStatus = nullptr;
    NotificationFeed* notificationFeed = nullptr;
    // The owner's daily desktop reminder, held by the main window.
    DailyReminder* dailyReminder = nullptr;
};

}  // namespace tallyvo
