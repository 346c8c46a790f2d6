// Calls into the user-interface core while its library declares only the system library, so
// that linking it with -z defs must fail.
namespace refit::platform::ui {
bool AnyTopLevelWindowShown();
}

bool ProbeUsesTheCore() {
  return refit::platform::ui::AnyTopLevelWindowShown();
}
