#!/usr/bin/env python3
"""Makes the Windows zip and installer of the game's installed folder (tools/windows.sh).

    package.py FOLDER --version V --icon ICO --out DIR

FOLDER is the folder cmake --install wrote (vexilor-<version>/: the program, its data files,
README.txt and licences/). Writes DIR/vexilor-V-windows-x64.zip, holding FOLDER as its one top
folder, and DIR/vexilor-V-windows-x64-setup.exe, made by makensis from installer.nsi beside
this script.

The same folder gives the same bytes, wherever and whenever it is made: every time is
SOURCE_DATE_EPOCH (the last commit's, given by the caller), the zip's members come in the order
of their names, with fixed attributes and no extra fields, and the installer's files are listed
to makensis in that order too, with that time on each.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
# MS-DOS attributes (the zip's "made by" system is MS-DOS, as Windows' own zips are).
ATTRIBUTE_DIRECTORY = 0x10
ATTRIBUTE_ARCHIVE = 0x20
DATA_SUFFIXES = {".png", ".wav", ".ttf"}


def members(folder):
    """Every folder and file below folder, as paths relative to it, in the order of names."""
    found = [path.relative_to(folder) for path in folder.rglob("*")]
    return sorted(found, key=lambda path: path.as_posix())


def fix_times(folder, epoch):
    for member in members(folder) + [pathlib.Path(".")]:
        os.utime(folder / member, (epoch, epoch), follow_symlinks=False)


def write_zip(folder, out, epoch):
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip's times start in 1980
    top = folder.name
    with zipfile.ZipFile(out, "w") as archive:
        for member in [pathlib.Path(".")] + members(folder):
            path = folder / member
            name = top if member == pathlib.Path(".") else f"{top}/{member.as_posix()}"
            if path.is_dir():
                info = zipfile.ZipInfo(name + "/", stamp)
                info.external_attr = ATTRIBUTE_DIRECTORY
                data = b""
                info.compress_type = zipfile.ZIP_STORED
            else:
                info = zipfile.ZipInfo(name, stamp)
                info.external_attr = ATTRIBUTE_ARCHIVE
                info.compress_type = zipfile.ZIP_DEFLATED
                data = path.read_bytes()
            info.create_system = 0
            archive.writestr(info, data, compresslevel=9)


def nsis_text(text):
    """text in an NSIS string in double quotes."""
    return text.replace("$", "$$").replace('"', '$\\"')


def write_file_list(folder, out):
    """The NSIS include with the INSTALL_FILES and UNINSTALL_FILES macros; the size in KB."""
    install = ["!macro INSTALL_FILES"]
    uninstall = ["!macro UNINSTALL_FILES"]
    folders = []
    size = 0
    current = None
    for member in members(folder):
        path = folder / member
        windows_name = "\\".join(member.parts)
        if path.is_dir():
            folders.append(windows_name)
            continue
        parent = "\\".join(member.parent.parts)
        if parent != current:
            target = "$INSTDIR" + ("\\" + nsis_text(parent) if parent else "")
            install.append(f'  SetOutPath "{target}"')
            current = parent
        install.append(f'  File "{nsis_text(str(path))}"')
        uninstall.append(f'  Delete "$INSTDIR\\{nsis_text(windows_name)}"')
        size += path.stat().st_size
    # The deepest folders first; a folder that holds anything else stays.
    for name in sorted(folders, key=lambda name: name.count("\\"), reverse=True):
        uninstall.append(f'  RMDir "$INSTDIR\\{nsis_text(name)}"')
    install.append('  SetOutPath "$INSTDIR"')
    install.append("!macroend")
    uninstall.append("!macroend")
    # The game's data files (its pictures, sounds and font, which it opens by bare name in its
    # working folder) again in the player's folder, where the shortcut starts it.
    data = [member for member in members(folder)
            if len(member.parts) == 1 and member.suffix in DATA_SUFFIXES]
    install_data = ["!macro INSTALL_DATA FOLDER", '  SetOutPath "${FOLDER}"']
    install_data += [f'  File "{nsis_text(str(folder / member))}"' for member in data]
    install_data.append("!macroend")
    uninstall_data = ["!macro UNINSTALL_DATA FOLDER"]
    uninstall_data += [f'  Delete "${{FOLDER}}\\{nsis_text(member.name)}"' for member in data]
    uninstall_data.append("!macroend")
    out.write_text("\n".join(install + uninstall + install_data + uninstall_data) + "\n",
                   encoding="utf-8")
    size += sum((folder / member).stat().st_size for member in data)
    return (size + 1023) // 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--icon", required=True, type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()
    epoch_text = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch_text:
        sys.exit("package.py: SOURCE_DATE_EPOCH is not set")
    epoch = int(epoch_text)
    folder = args.folder.resolve()
    args.out.mkdir(parents=True, exist_ok=True)
    name = f"vexilor-{args.version}-windows-x64"

    fix_times(folder, epoch)
    zip_path = args.out / f"{name}.zip"
    write_zip(folder, zip_path, epoch)

    file_list = folder.parent / "installer-files.nsh"
    size_kb = write_file_list(folder, file_list)
    setup_path = (args.out / f"{name}-setup.exe").resolve()
    subprocess.run(
        [
            "makensis", "-V2", "-INPUTCHARSET", "UTF8",
            f"-DVERSION={args.version}",
            f"-DFILES={file_list}",
            f"-DSIZE_KB={size_kb}",
            f"-DICON={args.icon.resolve()}",
            f"-DOUTFILE={setup_path}",
            str(HERE / "installer.nsi"),
        ],
        check=True,
    )
    print(zip_path)
    print(setup_path)


if __name__ == "__main__":
    main()
