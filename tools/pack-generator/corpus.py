"""Texts spoken by the synthesizers: the key phrase, its near misses and unrelated speech."""

import random

from sentences import Grammar

# Words that carry the phrase's sounds; unrelated sentences avoid them so that
# every near miss is labelled as one on purpose.
_RESERVED = {"hey", "computer", "computers", "compute", "computed", "commuter", "pewter"}

_SUBJECTS = [
    "the old man", "my sister", "our teacher", "a small dog", "the driver", "their neighbour",
    "the children", "my friend", "the baker", "his mother", "the pilot", "a young woman",
    "the manager", "everyone", "nobody", "the farmer", "her brother", "the doctor", "we", "they",
    "you", "the captain", "the students", "a stranger", "the waiter", "grandpa", "the band",
]
_VERBS = [
    "walked to", "looked at", "painted", "cleaned", "forgot about", "talked about", "carried",
    "opened", "closed", "visited", "found", "lost", "bought", "sold", "moved", "watched",
    "fixed", "ordered", "planted", "counted", "followed", "wrote about", "asked for", "liked",
    "picked up", "left", "borrowed", "built", "measured", "washed", "described",
]
_OBJECTS = [
    "the garden", "a red bicycle", "the kitchen window", "the yellow house", "a long letter",
    "the river bank", "the train station", "a basket of apples", "the blue door", "the library",
    "a wooden table", "the mountain road", "the evening news", "a warm blanket", "the market",
    "the football match", "a paper boat", "the bridge", "a cup of tea", "the museum", "the harbour",
    "a bag of rice", "the little shop", "the photographs", "the lamp", "a pair of boots",
    "the recipe", "the orchestra", "a loaf of bread", "the calendar", "the map of the city",
]
_TAILS = [
    "", "", "", "yesterday", "this morning", "last week", "before dinner", "after the rain",
    "on sunday", "in the afternoon", "again", "very slowly", "with great care", "at noon",
    "for an hour", "near the school", "without a word", "twice", "in a hurry", "before the storm",
]
_QUESTIONS = [
    "what time is it", "where are my keys", "how is the weather today", "can you turn on the lights",
    "is it going to rain", "who won the game last night", "when does the shop open",
    "could you play some music", "how far is the station", "what should we cook tonight",
    "did you feed the cat", "why is the sky blue", "which bus goes to the airport",
    "how many days until friday", "do you remember her name", "shall we go for a walk",
]
_FILLERS = [
    "well I think so", "that sounds good to me", "let me see", "maybe later",
    "I am not sure about that", "thank you very much", "see you tomorrow", "good morning everyone",
    "please close the door", "it was a lovely day", "the meeting starts at nine",
    "turn left at the corner", "the soup is too hot", "I will call you back",
    "one two three four five", "six seven eight nine ten", "the quick brown fox jumps over the lazy dog",
    "she sells sea shells by the sea shore", "a stitch in time saves nine",
]

# Near misses share sounds with "hey computer"; they are the hard negatives.
NEAR_MISSES = [
    "hey commuter", "okay computer", "they computed", "a computer", "computer", "the computer",
    "hey come pewter", "hey", "hey there", "hey you", "hey come here", "hey Peter", "hey compute",
    "they computed it", "my computer", "his computer", "hey commute", "hey conductor",
    "hey composer", "hey come along", "they commuted", "okay commuter", "computers", "say computer",
    "hey company", "hey cucumber", "may compute", "they compute her", "hey compost", "pay the commuter",
    "hey what time is it", "hey can you help me", "hey how are you", "computer science",
    "the computer is broken", "a new computer", "hey come on", "hey campus", "hey captain",
    "hay computed", "hey Kim", "hey complete", "they come to her", "ray computer", "hey confuse her",
    "hey customer", "hey scooter", "hey computing", "hey commuting", "hey come pick her", "hey tutor",
    "hey counter", "hey cute", "hey commuter please", "they compete", "hey computation", "hey Mister Cooper",
]

# Near misses kept out of training so that the measurement sees unfamiliar ones too.
HELD_OUT_NEAR_MISSES = [
    "hey commuters", "hey consumer", "they compute", "a commuter", "hey comb it", "hey computed",
    "play computer", "hey come to her", "hey Jupiter", "the commuter",
]


def phrase_variants(phrase):
    """Spellings of the phrase that change the synthesizers' prosody, not the words."""
    return [phrase, phrase + ".", phrase + "!", phrase.capitalize() + ",", phrase + "?"]


_GRAMMAR = Grammar(_SUBJECTS, _VERBS, _OBJECTS, _TAILS, _QUESTIONS, _FILLERS, "and", _RESERVED)


def unrelated_sentence(rng: random.Random) -> str:
    return _GRAMMAR.sentence(rng)


def unrelated_sentences(n, seed, phrase_words=()):
    return _GRAMMAR.sentences(n, seed, phrase_words)


def near_misses_for(phrase):
    """Near misses for the default phrase; for another phrase, those derived from its sounds
    (pronunciations.py). Returns (training, held out): every fourth derived one is held out."""
    if phrase.lower() == "hey computer":
        return list(NEAR_MISSES), list(HELD_OUT_NEAR_MISSES)
    import pronunciations
    out = pronunciations.near_misses(phrase)
    held = out[3::4]
    return [t for t in out if t not in held], held
