"""The reports of a run that fails, as the native build writes them on standard error."""

# What the report says of the source or the index file, and why, by failure number.
REASONS = {
    2: "Datei oder Verzeichnis nicht gefunden",
    5: "Ein-/Ausgabefehler",
    6: "Keine regul\u00e4re Datei",
    13: "Zugriff verweigert",
    20: "Ist kein Verzeichnis",
    21: "Ist ein Verzeichnis",
    36: "Dateiname zu lang",
    101: "Kein Platz mehr auf dem Ger\u00e4t",
}


def report(name, action, reason, subject="Die Indexdatei"):
    return ("FEHLER: %s \u201e%s\u201c %s: %s\n" % (subject, name, action, reason)).encode()


def report_of(name, number):
    """The report of a failed index file whose reason the failure number tells."""
    action = "kann nicht geschrieben werden" if number == 101 else "kann nicht angelegt werden"
    return report(name, action, REASONS[number])


def source_report_of(name, number):
    """The report of a source that cannot be listed."""
    return report(name, "kann nicht gelesen werden", REASONS[number], "Das Quellverzeichnis")
