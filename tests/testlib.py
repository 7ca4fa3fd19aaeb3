"""What the test scripts share: how to start the program under test (directly,
or through a runner such as Wine for the Windows program) and how it sees a
path of this machine."""
import os, shlex

RUNNER = shlex.split(os.environ.get("QUORLEX_TEST_RUNNER", ""))
WINDOWS = os.environ.get("QUORLEX_TEST_WINDOWS") == "1"


def command(binary, *args):
    """The command line that starts the program."""
    return RUNNER + [binary] + list(args)


def child_env(extra=None):
    """The environment for the program: this one without the variables that
    configure it, plus `extra`."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(("FOUNDRY_", "QUORLEX_"))}
    env.update(extra or {})
    return env


def host_path(path):
    """An absolute path of this machine as the program should be given it:
    unchanged on Linux; for the Windows program under Wine, on the Z: drive
    (which maps to the root folder), with forward slashes so that it can stand
    in a Python string literal unescaped."""
    path = os.path.abspath(path)
    return "Z:" + path if WINDOWS else path
