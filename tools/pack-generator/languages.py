"""The languages the generator makes packs for, chosen by --lang.

A language gives the texts (phrase spellings, unrelated sentences, near misses), the split of
its voices, its user and demo voices, and the speech that must never fire: recorded speech and
the other languages' phrases and sentences, each split into training and held-out sources.
"""

import random

import corpus
import german
import recorded
import voices


class Language:
    def __init__(self, lang_id, tag, phrase, texts, user_voices, eval_user_voices, demo_voice, babble_voice,
                 split, recorded=None, cross_phrases=(), split_three=None):
        self.id, self.tag, self.phrase, self.texts = lang_id, tag, phrase, texts
        self.user_voices, self.eval_user_voices = user_voices, eval_user_voices
        self.demo_voice, self.babble_voice = demo_voice, babble_voice
        self._split, self._recorded, self.cross_phrases = split, recorded, cross_phrases
        self._split_three = split_three

    def split_voices(self):
        """(train, held_out) lists of (engine, name)."""
        return self._split()

    def split_distinct(self, cache, workers, log=print):
        """(train, calibration, report) voice lists without duplicates: the generator calibrates on
        the second, only the report hears the third. A language without a three-way split
        calibrates and reports on its held-out voices."""
        if self._split_three:
            groups = self._split_three()
        else:
            train, held = self._split()
            groups = (train, held)
        groups = voices.drop_duplicates(groups, self.phrase, cache, workers, log)
        return groups if len(groups) == 3 else (groups[0], groups[1], groups[1])

    def recorded_sources(self, phrase):
        """(training, calibration, report) recordings of recorded.py, as (source, path) lists."""
        return recorded.split(self.id, phrase)

    def near_misses(self, phrase):
        return self.texts.near_misses_for(phrase)

    def recorded_speech(self, held_out):
        """(engine, folder, file name) of recorded words, of the training or the held-out sources."""
        return self._recorded(held_out) if self._recorded else []


def _english_held():
    train, calib, report = voices.split_voices(1033)
    return train, calib + report


ENGLISH = Language(
    1033, "en-US", "hey computer", corpus, user_voices=voices.USER_VOICES, eval_user_voices=voices.EVAL_USER_VOICES,
    demo_voice=voices.DEMO_VOICE, babble_voice=("espeak", "en-us+m1"), split=_english_held,
    split_three=lambda: voices.split_voices(1033))

GERMAN = Language(
    1031, "de-DE", german.PHRASE, german, german.USER_VOICES, german.EVAL_USER_VOICES, german.DEMO_VOICE,
    german.BABBLE_VOICE, split=lambda: german.split_voices(voices.espeak_variants()),
    recorded=german.recorded_speech, cross_phrases=german.CROSS_PHRASES)

LANGUAGES = {lang.id: lang for lang in (ENGLISH, GERMAN)}


def get(lang_id):
    if lang_id not in LANGUAGES:
        raise SystemExit(f"no voices or texts for language {lang_id}; known: {sorted(LANGUAGES)}")
    return LANGUAGES[lang_id]


def others(lang):
    """The other languages, whose phrases and speech are negatives for this one."""
    return [o for o in LANGUAGES.values() if o.id != lang.id]


def foreign_speech(lang, held_out, n_sentences, seed):
    """Near misses and negatives in the other languages: (kind, engine, voice, text) spoken by the
    other languages' training or held-out voices. Only for a language that names such phrases."""
    rng = random.Random(seed)
    out = []
    for other in others(lang) if lang.cross_phrases else []:
        train, held = other.split_voices()
        pool = held if held_out else train
        for text in other.texts.unrelated_sentences(n_sentences, seed, other.phrase.split()):
            out.append(("neg",) + rng.choice(pool) + (text,))
        for text in [v for p in lang.cross_phrases for v in other.texts.phrase_variants(p)]:
            for _ in range(max(1, n_sentences // 20)):
                out.append(("near",) + rng.choice(pool) + (text,))
    return out
