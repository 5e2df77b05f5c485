#!/usr/bin/env python3
"""The release files and the packages, as a user and a packager get them.

`make dist` of the sources (a clone) writes the tarball, INVITE.ZIP and
SHA256SUMS; the tarball holds the last commit's files and nothing of a
build, and from it, unpacked, `make run`, `make check`, `make dist` and
`make deb` work without git. Unpacked twice, into folders of different
depth, one after the other, with another time zone, umask and locale, the
two trees (the second in a path with a space, under umask 077) make the
same tarball (the one made from git), INVITE.ZIP, INVITE.COM, web page,
source package and Debian packages byte for byte; the source package's
orig tarball is the release tarball. Its .dsc, unpacked elsewhere and
built by dpkg-buildpackage, makes the same packages; built arch-only, the
program's package and nothing of DOS or the web.

The packages of the first tree are left in WORK/a/invite-VERSION/build/deb
for the package install test; the cleanup test removes WORK.
Usage: release_test.py --source DIR --build DIR --work DIR --version V
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, fail, finish  # noqa: E402



def run(command, cwd, env=None, what=None, log=None):
    """Runs a command; whether it succeeded (its output goes to `log`)."""
    with open(log or os.devnull, "ab") as out:
        done = subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, start_new_session=True)
    if done.returncode != 0 and log:
        with open(log, errors="replace") as f:
            print("".join(f.readlines()[-40:]), flush=True)
    return check(done.returncode == 0, what or " ".join(command), f"status {done.returncode}")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check_tarball(tarball, source, version):
    """The tarball: the last commit's files under invite-VERSION/, no build output."""
    with tarfile.open(tarball) as tar:
        members = tar.getmembers()
    prefix = f"invite-{version}/"
    names = sorted(m.name[len(prefix):] for m in members if not m.isdir() and m.name.startswith(prefix))
    check(all(m.name == prefix[:-1] or m.name.startswith(prefix) for m in members),
          "the tarball's files are all in invite-VERSION/")
    check(not any(n.startswith("build/") or "/__pycache__/" in n for n in names), "the tarball has no build output")
    check(all(m.uid == 0 and m.gid == 0 and m.uname == "" for m in members), "the tarball's files belong to nobody")
    epoch = int(subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(source, "debian", "changelog"),
                                "-S", "Timestamp"], stdout=subprocess.PIPE, text=True, check=True).stdout)
    check(all(m.mtime == epoch for m in members), "every time in the tarball is the changelog's date")
    if os.path.exists(os.path.join(source, ".git")):
        committed = subprocess.run(["git", "-C", source, "ls-tree", "-r", "--name-only", "HEAD"],
                                   stdout=subprocess.PIPE, text=True, check=True).stdout.split()
        check(names == sorted(committed), "the tarball holds exactly the last commit's files",
              f"only in the tarball: {sorted(set(names) - set(committed))[:5]}, "
              f"missing: {sorted(set(committed) - set(names))[:5]}")


def check_archive(archive, com):
    """INVITE.ZIP: INVITE.COM as built, FILE_ID.DIZ by the file-area
    convention, INVITE.TXT in code page 437 with CR LF."""
    check(subprocess.run(["unzip", "-tq", archive], stdout=subprocess.DEVNULL).returncode == 0,
          "unzip -t finds INVITE.ZIP sound")
    with zipfile.ZipFile(archive) as z:
        check(z.namelist() == ["INVITE.COM", "FILE_ID.DIZ", "INVITE.TXT"], "INVITE.ZIP's members", str(z.namelist()))
        check(all(i.create_system == 0 for i in z.infolist()), "INVITE.ZIP made as on DOS (FAT attributes)")
        with open(com, "rb") as f:
            check(z.read("INVITE.COM") == f.read(), "INVITE.ZIP holds the INVITE.COM of the build")
        diz = z.read("FILE_ID.DIZ")
        txt = z.read("INVITE.TXT")
    check(all(32 <= b < 127 or b in (13, 10) for b in diz), "FILE_ID.DIZ is plain ASCII text")
    lines = diz.split(b"\r\n")
    check(lines[-1] == b"" and b"\n" not in b"".join(lines) and b"\r" not in b"".join(lines),
          "FILE_ID.DIZ's lines end in CR LF")
    lines = lines[:-1]
    check(1 <= len(lines) <= 10, "FILE_ID.DIZ has at most 10 lines", str(len(lines)))
    check(all(len(line) <= 45 for line in lines), "FILE_ID.DIZ's lines are at most 45 characters",
          str([line for line in lines if len(line) > 45]))
    check(txt.count(b"\n") == txt.count(b"\r\n") == txt.count(b"\r") and txt.endswith(b"\r\n"),
          "INVITE.TXT's lines end in CR LF")
    check(b"t\x84ss\x84" in txt and all(b < 128 or b in (0x84, 0x94, 0xc4, 0xcd) for b in txt),
          "INVITE.TXT is in code page 437 (its ä and its lines)")


def check_sums(folder):
    check(subprocess.run(["sha256sum", "--check", "--strict", "--quiet", "SHA256SUMS"], cwd=folder).returncode == 0,
          "sha256sum --check of SHA256SUMS")
    with open(os.path.join(folder, "SHA256SUMS")) as f:
        named = sorted(line.split()[1] for line in f)
    check(named == sorted(n for n in os.listdir(folder) if n != "SHA256SUMS"), "SHA256SUMS names every release file",
          str(named))


def unpack(tarball, parent):
    os.makedirs(parent)
    with tarfile.open(tarball) as tar:
        tar.extractall(parent)
    (tree,) = os.listdir(parent)
    return os.path.join(parent, tree)


def made(tree, version):
    """What a tree's make dist and make deb made, by name."""
    build = os.path.join(tree, "build")
    files = {name: os.path.join(build, "dist", name) for name in os.listdir(os.path.join(build, "dist"))}
    files["INVITE.COM"] = os.path.join(build, "dos", "INVITE.COM")
    files["invite.html"] = os.path.join(build, "web", "invite.html")
    deb = os.path.join(build, "deb")
    for name in os.listdir(deb):
        if name.endswith((".deb", ".dsc", ".tar.xz", ".orig.tar.gz")):
            files[name] = os.path.join(deb, name)
    return files


def rebuilds(a, work, package, arch, log):
    """The source package as a buildd has it: unpacked from its .dsc in
    another folder, built again by dpkg-buildpackage, it gives the same
    .debs as make deb; an arch-only build (-B) makes the program's package
    and no DOS program or web page."""
    env = {k: v for k, v in os.environ.items() if k not in ("SOURCE_DATE_EPOCH", "MAKEFLAGS", "DEB_BUILD_OPTIONS")}
    for kind in ("-b", "-B"):
        folder = os.path.join(work, "rebuild" + kind)
        os.makedirs(folder)
        tree = os.path.join(folder, "source")
        if not run(["dpkg-source", "-x", a[f"invite_{package}.dsc"], tree], folder, env,
                   f"dpkg-source -x of the .dsc ({kind})", log) or \
                not run(["dpkg-buildpackage", "--no-sign", "-j4", kind], tree, env,
                        f"dpkg-buildpackage {kind} of the unpacked .dsc", log):
            continue
        debs = sorted(n for n in os.listdir(folder) if n.endswith(".deb") and "-dbgsym_" not in n)
        if kind == "-b":
            check(debs == sorted(n for n in a if n.endswith(".deb") and "-dbgsym_" not in n),
                  "the rebuild makes the same packages", str(debs))
            for name in debs:
                check(digest(os.path.join(folder, name)) == digest(a[name]),
                      f"{name} rebuilt from the .dsc is the same bytes as make deb's")
        else:
            check(debs == [f"invite_{package}_{arch}.deb"], "an arch-only build makes the program's package alone",
                  str(debs))
            built = [os.path.join(d, n) for d, _, names in os.walk(tree) for n in names
                     if n in ("INVITE.COM", "invite.html")]
            check(built == [], "an arch-only build builds no DOS program or web page", str(built))
        shutil.rmtree(folder)


def main():
    parser = argparse.ArgumentParser()
    for name in ("source", "build", "work", "version"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    log = os.path.join(work, "log")

    # The sources' own make dist, with the build's INVITE.COM.
    dist = os.path.join(work, "dist")
    com = os.path.join(args.build, "dos", "INVITE.COM")
    if not run([os.path.join(args.source, "tools", "make-dist"), "--source", args.source, "--version", args.version,
                "--com", com, "--out", dist], args.source, what="make dist of the sources", log=log):
        finish()
    tarball = os.path.join(dist, f"invite-{args.version}.tar.gz")
    check(sorted(os.listdir(dist)) == sorted([os.path.basename(tarball), "INVITE.ZIP", "SHA256SUMS"]),
          "make dist writes the tarball, INVITE.ZIP and SHA256SUMS", str(os.listdir(dist)))
    check_tarball(tarball, args.source, args.version)
    check_archive(os.path.join(dist, "INVITE.ZIP"), com)
    check_sums(dist)

    # Two trees from the tarball, one after the other, as different as a
    # second builder's: the folder, its depth, the time zone, umask, locale.
    trees = []
    for name, depth, zone, umask, locale in (("a", "", "UTC", 0o022, "C.UTF-8"),
                                              ("b", "some/deeper folder", "Pacific/Kiritimati", 0o077, "C")):
        tree = unpack(tarball, os.path.join(work, name, depth))
        env = dict(os.environ, TZ=zone, LC_ALL=locale, JOBS="4")
        env.pop("MAKEFLAGS", None)
        old = os.umask(umask)
        try:
            ok = run(["make", "dist"], tree, env, f"tree {name}: make dist without git", log) and \
                 run(["make", "deb"], tree, env, f"tree {name}: make deb without git", log)
        finally:
            os.umask(old)
        if not ok:
            finish()
        trees.append(tree)

    a, b = (made(tree, args.version) for tree in trees)
    with open(a["invite.html"], encoding="utf-8") as f:
        check(f"<footer>invite {args.version}." in f.read(), f"the web page's footer names invite {args.version}")
    check(sorted(a) == sorted(b), "both trees make the same files", f"{sorted(a)} / {sorted(b)}")
    package = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(args.source, "debian", "changelog"),
                              "-S", "Version"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    arch = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True,
                          check=True).stdout.strip()
    for name in (f"invite_{package}_{arch}.deb", f"invite-dos-web_{package}_all.deb", f"invite_{package}.dsc",
                 f"invite-{args.version}.tar.gz", "INVITE.ZIP", "SHA256SUMS", "INVITE.COM", "invite.html"):
        check(name in a, f"tree a makes {name}")
    orig = a.get(f"invite_{args.version}.orig.tar.gz")
    check(orig and digest(orig) == digest(tarball), "the source package's orig tarball is the release tarball")
    page_package = a.get(f"invite-dos-web_{package}_all.deb")
    if page_package:
        font = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package} (= ${source:Version})", "fonts-pc"],
                              stdout=subprocess.PIPE, text=True).stdout
        field = subprocess.run(["dpkg-deb", "-f", page_package, "Built-Using"], stdout=subprocess.PIPE,
                               text=True).stdout.strip()
        check(field == font and font, "the page's package names the fonts-pc its page carries in Built-Using",
              f"{field!r}, built with {font!r}")
    for name in sorted(set(a) & set(b)):
        check(digest(a[name]) == digest(b[name]), f"{name} is the same bytes from both trees",
              f"{a[name]} / {b[name]}")
    check(digest(a[os.path.basename(tarball)]) == digest(tarball),
          "the tarball made from the unpacked tarball is the one made from the sources")

    rebuilds(a, work, package, arch, log)

    # From the unpacked tarball a user runs it: make run goes through to its
    # end with input ended, and the quick tests pass.
    tree = trees[0]
    with open(os.path.join(work, "run.out"), "wb") as out:
        done = subprocess.run(["make", "-s", "run"], cwd=tree, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE, start_new_session=True, timeout=600)
    with open(os.path.join(work, "run.out"), "rb") as f:
        output = f.read()
    # make's and the build's lines come first, then the program's.
    program = subprocess.run(["setsid", "-w", os.path.join(tree, "build", "invite")], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, timeout=60).stdout
    start = len(output) - len(program) if output.endswith(program) else -1
    check(done.returncode == 0 and start >= 0 and output[start:] == program and len(program) > 2000,
          "make run in the unpacked tarball builds and runs the invitation",
          f"status {done.returncode}, {output[start:start + 60]!r}")
    run(["make", "check", "JOBS=4"], tree, what="make check in the unpacked tarball", log=log)
    # Left for the package install test: tree a's packages.
    shutil.rmtree(trees[1])
    shutil.rmtree(dist)
    finish()


if __name__ == "__main__":
    main()
