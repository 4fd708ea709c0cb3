/*
 * Gives the about window its title and lines of text and hands them, with two numbers and a flag,
 * to TTextForm, which does all the showing.
 */
#include "loader/Aboutfrm.h"

// Empty strings in the list are blank lines between paragraphs; the text lines are fixed and never
// depend on the table or the operator.
TAboutF::TAboutF()
    : TTextForm("О программе",
                {
                    "Программа предназначена для загрузки информации из таблиц dbf на сервер "
                    "Oracle",
                    "",
                    "Типы полей в Oracle, которые могут быть импортированы: Character, Number, "
                    "Float, Date",
                    "",
                    "Может быть импортировано не более 255 полей.",
                    "",
                    "",
                    "",
                    "Вопросы и предложения по работе программы присылайте разработчикам "
                    "Mirotab:",
                    "mirotab@users.noreply.github.com",
                },
                617, 220, true) {}
