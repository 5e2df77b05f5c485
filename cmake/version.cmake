# The release's version, INVITE_VERSION, written here and nowhere else: the
# program's manual page, the web page, the release files and the Debian
# package's upstream version (debian/changelog's, which tools/make-deb checks
# against it) all take it from here.
set(INVITE_VERSION 1.0)
