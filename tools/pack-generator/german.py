"""German (1031, de-DE): texts and speakers for the phrase "hallo computer".

Debian ships no German voice for flite or festival, and its mbrola voices are not free, so the
synthetic speakers are espeak-ng's German voice with its variants (formant and Klatt), and
espeak 1.48, an older engine with its own German rules, which only the report hears; the split
is German's entry in voices.py. Recorded speech is German's entry in recorded.py.
"""

import random

from sentences import Grammar

PHRASE = "hallo computer"

# The demo speaker and the user voices are held out, so that their figures are honest: the
# generator's user voices are calibration voices, the report's are report voices.
DEMO_VOICE = ("espeak", "de+Andrea")
USER_VOICES = [("espeak", "gmw/de+m2"), ("espeak", "gmw/de+f4"), ("espeak", "gmw/de+klatt3"),
               ("espeak", "gmw/de+norbert"), ("espeak", "gmw/de+benjamin"), ("espeak", "gmw/de+quincy")]
EVAL_USER_VOICES = [("espeak", "gmw/de+Denis"), ("espeak", "gmw/de+aunty"), ("espeak", "gmw/de+Mario"),
                    ("espeak", "gmw/de+victor"), ("espeak-1.48", "de+m3"), ("espeak-1.48", "de+klatt2")]
BABBLE_VOICE = ("espeak", "gmw/de+m1")


_RESERVED = {"hallo", "computer", "computers", "komputer", "kommode", "alle", "halle", "kompott", "pute",
             "puter", "kompass", "komponist", "halo", "allo", "hallöchen"}

_SUBJECTS = [
    "der alte mann", "meine schwester", "unser lehrer", "ein kleiner hund", "der fahrer", "die nachbarin",
    "das kind", "mein freund", "der bäcker", "seine mutter", "die pilotin", "eine junge frau",
    "der chef", "jeder", "niemand", "der bauer", "ihr bruder", "die ärztin", "er", "sie", "man",
    "der kapitän", "die studentin", "ein fremder", "der kellner", "opa", "die band", "meine oma",
]
_VERBS = [
    "sah", "malte", "putzte", "vergaß", "trug", "öffnete", "schloss", "besuchte", "fand", "verlor",
    "kaufte", "verkaufte", "holte", "beobachtete", "reparierte", "bestellte", "zählte", "suchte",
    "beschrieb", "baute", "wusch", "brachte", "zeigte", "mochte", "lieh sich", "vermisste",
]
_OBJECTS = [
    "den garten", "ein rotes fahrrad", "das küchenfenster", "das gelbe haus", "einen langen brief",
    "das flussufer", "den bahnhof", "einen korb mit äpfeln", "die blaue tür", "die bibliothek",
    "einen holztisch", "die bergstraße", "die abendnachrichten", "eine warme decke", "den markt",
    "das fußballspiel", "ein papierboot", "die brücke", "eine tasse tee", "das museum", "den hafen",
    "einen sack reis", "den kleinen laden", "die fotos", "die lampe", "ein paar stiefel", "das rezept",
    "das orchester", "ein brot", "den kalender", "den stadtplan", "die zeitung", "den schlüssel",
]
_TAILS = [
    "", "", "", "gestern", "heute morgen", "letzte woche", "vor dem essen", "nach dem regen",
    "am sonntag", "am nachmittag", "schon wieder", "ganz langsam", "mit großer sorgfalt", "um zwölf",
    "eine stunde lang", "bei der schule", "ohne ein wort", "zweimal", "in aller eile", "vor dem sturm",
]
_QUESTIONS = [
    "wie spät ist es", "wo sind meine schlüssel", "wie wird das wetter heute", "kannst du das licht anmachen",
    "regnet es morgen", "wer hat gestern gewonnen", "wann macht der laden auf", "spielst du etwas musik",
    "wie weit ist es zum bahnhof", "was kochen wir heute abend", "hast du die katze gefüttert",
    "warum ist der himmel blau", "welcher bus fährt zum flughafen", "wie viele tage noch bis freitag",
    "weißt du noch ihren namen", "wollen wir spazieren gehen", "wo ist die nächste apotheke",
]
_FILLERS = [
    "ja ich glaube schon", "das klingt gut", "lass mich mal sehen", "vielleicht später",
    "da bin ich mir nicht sicher", "vielen dank", "bis morgen", "guten morgen zusammen",
    "mach bitte die tür zu", "es war ein schöner tag", "die besprechung beginnt um neun",
    "an der ecke links abbiegen", "die suppe ist zu heiß", "ich rufe dich zurück",
    "eins zwei drei vier fünf", "sechs sieben acht neun zehn", "fischers fritz fischt frische fische",
    "zwischen zwei zwetschgenzweigen", "kommst du heute mit", "ich komme gleich", "gute nacht",
]

# Near misses share sounds with "hallo computer". "hallo komputer" is left out: espeak-ng speaks it
# with the same sounds, and a German speaker saying it is saying the phrase.
NEAR_MISSES = [
    "hallo kommode", "alle computer", "hallo", "computer", "der computer", "mein computer", "ein computer",
    "halle computer", "hallo kompott", "hallo komponist", "hallo kumpel", "hallo kommune", "halt computer",
    "hallo kopierer", "hallo mutter", "hallo peter", "also computer", "holla computer", "hallo kompost",
    "hallo konzert", "hallo komm schon", "hallo kommissar", "hallo zusammen", "hallo wie geht es dir",
    "hallo du", "hallo leute", "toller computer", "kein computer", "neuer computer", "hallo kultur",
    "hallo pute", "hallo komplett", "hallo kompakt", "hallo kommando", "hallo kommen sie", "hallo tuba",
    "hallo kurt", "alle kommen", "hallo ute", "hallo kontrolle",
    "hallo konditor", "hallo komfort", "hallo kommunion", "hallo opa", "hallo mama", "hallo ist da wer",
    "na computer", "ja computer",
]
HELD_OUT_NEAR_MISSES = [
    "hallo kompass", "dein computer", "hallo komiker", "hallo kommentar", "alle kommode", "hallo kuchen",
    "hallo kommt er", "hallo komma", "hallo papa", "mit dem computer",
]

# The demo stream of the command-line host: other speech with the phrase twice.
DEMO_STREAM = [
    "guten morgen, die besprechung beginnt um neun",
    "mach bitte das küchenfenster zu, bevor du gehst",
    "PHRASE",
    "wie wird das wetter heute",
    "meine schwester hat letzte woche die blaue tür gestrichen",
    "PHRASE",
    "vielen dank",
]

# The other language's phrase: a German pack must not answer it.
CROSS_PHRASES = ["hey computer"]


def phrase_variants(phrase):
    """Spellings of the phrase that change the synthesizer's prosody, not the words."""
    return [phrase, phrase + ".", phrase + "!", phrase.capitalize() + ",", phrase + "?",
            " ".join(w.capitalize() for w in phrase.split()) + "!"]


_GRAMMAR = Grammar(_SUBJECTS, _VERBS, _OBJECTS, _TAILS, _QUESTIONS, _FILLERS, "und", _RESERVED)


def unrelated_sentence(rng: random.Random) -> str:
    return _GRAMMAR.sentence(rng)


def unrelated_sentences(n, seed, phrase_words=()):
    return _GRAMMAR.sentences(n, seed, phrase_words)


def near_misses_for(phrase):
    if phrase.lower() != PHRASE:
        raise ValueError(f"the German near misses are written for {PHRASE!r}")
    return list(NEAR_MISSES), list(HELD_OUT_NEAR_MISSES)
