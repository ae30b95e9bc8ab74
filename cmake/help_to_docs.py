#!/usr/bin/env python3
"""Turns a program's --help text into its manual page or its bash completion,
so that both always say what the help says.

    help_to_docs.py man PROGRAM NAME VERSION OUT       (OUT: roff, section 1)
    help_to_docs.py completion PROGRAM NAME OUT       (OUT: bash completion)

The help is read as blocks separated by empty lines: the first block holds the
"usage:" lines, a block whose first line ends in ":" is a titled section, and
in any block a line indented by two spaces starts an item (a command's usage,
an option or an exit code) that deeper-indented lines continue.
"""
import datetime
import os
import re
import subprocess
import sys


def read_help(program):
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    done = subprocess.run([program, "--help"], capture_output=True, text=True, env=env,
                          check=True)
    return done.stdout


def blocks(text):
    current = []
    for line in text.splitlines():
        if line.strip():
            current.append(line)
        elif current:
            yield current
            current = []
    if current:
        yield current


def parse(text):
    """{'usage': [...], 'prose': [paragraph...], 'sections': [(title, items|paragraph)]}"""
    parsed = {"usage": [], "prose": [], "sections": []}
    for block in blocks(text):
        if block[0].startswith("usage:"):
            parsed["usage"] = [re.sub(r"^(usage:)?\s+", "", line) for line in block]
            continue
        title = None
        if block[0].endswith(":") and not block[0].startswith(" "):
            title, block = block[0][:-1], block[1:]
        if block and block[0].startswith("  "):
            parsed["sections"].append((title or "options", items(block)))
        elif title:
            parsed["sections"].append((title, " ".join(block)))
        else:
            parsed["prose"].append(" ".join(block))
    return parsed


def items(lines):
    """[(head, body)] of the two-space indented lines and their continuations."""
    found = []
    for line in lines:
        if line.startswith("  ") and not line.startswith("   "):
            text = line[2:]
            match = re.match(r"(\S.*?)\s{2,}(\S.*)$", text)
            found.append([match.group(1), match.group(2)] if match else [text, ""])
        elif found:
            found[-1][1] = (found[-1][1] + " " + line.strip()).strip()
    return [tuple(i) for i in found]


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text)


def man_page(parsed, name, version):
    today = datetime.date.fromtimestamp(
        int(os.environ.get("SOURCE_DATE_EPOCH", datetime.datetime.now().timestamp())))
    summary = parsed["prose"][0] if parsed["prose"] else name
    first_sentence = summary.split(". ")[0].rstrip(".")
    out = [f'.TH {name.upper()} 1 "{today.isoformat()}" "{name} {version}" "User Commands"',
           ".SH NAME", f"{roff(name)} \\- {roff(first_sentence[0].lower() + first_sentence[1:])}",
           ".SH SYNOPSIS"]
    for line in parsed["usage"]:
        out += [".nf", roff(line), ".fi"]
    out += [".SH DESCRIPTION"]
    for paragraph in parsed["prose"]:
        out += [roff(paragraph), ".PP"]
    for title, content in parsed["sections"]:
        out.append(f".SH {roff(title.upper())}")
        if isinstance(content, str):
            out.append(roff(content))
            continue
        for head, body in content:
            out += [".TP", f".B {roff(head)}", roff(body) if body else ".br"]
    other = "zurizo" if name == "zurizo-cli" else "zurizo-cli"
    out += [".SH SEE ALSO", f".BR {roff(other)} (1)"]
    return "\n".join(out) + "\n"


def command_items(parsed):
    """(usage, summary) of every command the help lists."""
    return [item for title, content in parsed["sections"] if "commands" in title
            and not isinstance(content, str) for item in content]


# What follows an option in a usage line: a choice list, or a kind of path.
def value_completion(placeholder):
    if "|" in placeholder and re.fullmatch(r"[A-Za-z0-9|/.-]+", placeholder):
        return "words", placeholder.split("|")
    if placeholder in ("DIR", "FOLDER"):
        return "dirs", []
    if placeholder.startswith("FILE") or placeholder in ("RAW", "IMAGE"):
        return "files", []
    return "none", []


def completion(parsed, name):
    function = "_" + re.sub(r"[^a-z0-9]", "_", name)
    commands = []
    cases = []
    for usage, _ in command_items(parsed):
        words = usage.split()
        command = words[0]
        commands.append(command)
        options = []
        values = []
        for i, word in enumerate(words):
            for option in re.findall(r"--[a-z0-9][a-z0-9-]*", word):
                if option not in options:
                    options.append(option)
                following = words[i + 1] if i + 1 < len(words) else ""
                following = following.strip("[]()")
                if word.strip("[]()") == option and following and not following.startswith("-") \
                        and following not in ("|",):
                    kind, choices = value_completion(following)
                    values.append((option, kind, choices))
        options.append("--help")
        value_lines = []
        for option, kind, choices in values:
            if kind == "words":
                action = f'COMPREPLY=($(compgen -W "{" ".join(choices)}" -- "$cur"))'
            elif kind == "dirs":
                action = 'COMPREPLY=($(compgen -d -- "$cur"))'
            elif kind == "files":
                action = 'COMPREPLY=($(compgen -f -- "$cur"))'
            else:
                action = "COMPREPLY=()"
            value_lines.append(f"                {option}) {action}; return ;;")
        cases.append(
            f"        {command})\n"
            f"            case \"$prev\" in\n" + "\n".join(value_lines) +
            ("\n" if value_lines else "") +
            f"            esac\n"
            f"            opts=\"{' '.join(options)}\" ;;")
    return f"""# bash completion for {name}: commands, their options and option values
# (made from `{name} --help`).
{function}() {{
    local cur prev opts command
    cur="${{COMP_WORDS[COMP_CWORD]}}"
    prev="${{COMP_WORDS[COMP_CWORD-1]}}"
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "{' '.join(commands)} --help --version" -- "$cur"))
        return
    fi
    command="${{COMP_WORDS[1]}}"
    case "$command" in
{chr(10).join(cases)}
        *) opts="" ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}}
complete -o filenames -F {function} {name}
"""


def main(argv):
    mode, program, name = argv[1], argv[2], argv[3]
    parsed = parse(read_help(program))
    if mode == "man":
        text, out = man_page(parsed, name, argv[4]), argv[5]
    elif mode == "completion":
        text, out = completion(parsed, name), argv[4]
    else:
        raise SystemExit(f"unknown mode {mode}")
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
