// The page's address holds the visitor's choices (?bps=2400, ?caption=en),
// so that a link can share them: read from it, and written back when they
// change.

function addressChoice(name) {
  return new URLSearchParams(location.search).get(name);
}

// The address with `name` set to `value`, or without it for null.
function setAddressChoice(name, value) {
  const address = new URL(location.href);
  if (value === null) address.searchParams.delete(name);
  else address.searchParams.set(name, value);
  try {
    history.replaceState(history.state, "", address.href);
  } catch {
    // A browser that keeps file:// addresses as they are: the choice holds for this visit.
  }
}
