"""The web page's tests, one module a group (see __main__.py)."""
